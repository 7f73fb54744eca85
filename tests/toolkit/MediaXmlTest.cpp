// Objects as XML: the registered field description, round trips, files in the data folder, bad input.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

#include "TestWorld.h"
#include "toolkit/BrindleUtilsMedia.h"
#include "toolkit/XmlSerializer.h"

using namespace eng;
using ::testing::HasSubstr;

namespace {

// Round-trips registered objects through XML text, first in memory and then through files in the
// data folder. The static initialiser below registers the field lists before a test can run, and
// the tests then serialize, parse and compare member by member. The memory tests cover exact
// values, defaults, run-time types and refused input, with the error naming the place. The file
// tests share a fixture that turns a short name into its stored path and reads the bytes back,
// which lets them show that a failed save or load leaves the stored file as it was.
enum class Mood { Calm = 0, Angry = 7 };

struct Item {
    std::string id;
    int count = 0;
    // Lets EXPECT_EQ compare both a single Item and a whole vector of them in the round-trip test.
    bool operator==(const Item&) const = default;
};

// One member for each kind of field under test. The non-zero defaults of level and lives matter:
// the missing-element test reads them back to tell a kept default from a zeroed member.
struct Record {
    int level = 1;
    std::int64_t gold = 0;
    std::uint8_t lives = 3;
    float volume = 0.5f;
    double ratio = 0.0;
    bool vibrate = true;
    std::string name;
    Mood mood = Mood::Calm;
    Vector3 spawn{};
    Color tint = Color::White();
    std::vector<int> scores;
    std::vector<std::string> tags;
    std::vector<Item> items;
    Item best;
};

// Contains a list of its own type, so its registered description is used again for every child and
// the depth comes from the data alone.
struct Node {
    std::string label;
    std::vector<Node> children;
};

// The virtual destructor makes the type polymorphic; without a virtual function a Base reference
// could not reveal that it refers to a Derived.
struct Base {
    virtual ~Base() = default;
    int a = 0;
};
struct Derived : Base {
    std::string extra;
};

// Must stay out of kRegistered, because the refusal tests depend on it having no description.
struct Unregistered {
    int x = 0;
};
// Registered itself while its field's type is not, which separates a refusal for the outer type
// from one for a nested type.
struct HoldsUnregistered {
    Unregistered inner;
};

// The lambda is called on the spot, so registration happens during static initialisation. The
// value true only gives the constant something to hold.
const bool kRegistered = [] {
    XmlSerializer::Register<Item>("Item", [](auto& f) { f.Field("id", &Item::id).Field("count", &Item::count); });
    XmlSerializer::Register<Record>("Record", [](auto& f) {
        f.Field("level", &Record::level)
            .Field("gold", &Record::gold)
            .Field("lives", &Record::lives)
            .Field("volume", &Record::volume)
            .Field("ratio", &Record::ratio)
            .Field("vibrate", &Record::vibrate)
            .Field("name", &Record::name)
            .Field("mood", &Record::mood)
            .Field("spawn", &Record::spawn)
            .Field("tint", &Record::tint)
            .Field("scores", &Record::scores)
            .Field("tags", &Record::tags)
            .Field("items", &Record::items)
            .Field("best", &Record::best);
    });
    XmlSerializer::Register<Node>(
        "Node", [](auto& f) { f.Field("label", &Node::label).Field("children", &Node::children); });
    XmlSerializer::Register<Base>("Base", [](auto& f) { f.Field("a", &Base::a); });
    // Derived lists the inherited field itself. The expression &Derived::a has the type int
    // Base::*, so Field has to accept a pointer to a member of a base class.
    XmlSerializer::Register<Derived>(
        "Derived", [](auto& f) { f.Field("a", &Derived::a).Field("extra", &Derived::extra); });
    // Registration goes through although the inner type has no description; the refusal is
    // expected later, at Serialize.
    XmlSerializer::Register<HoldsUnregistered>("HoldsUnregistered",
                                               [](auto& f) { f.Field("inner", &HoldsUnregistered::inner); });
    return true;
}();

// Every member differs from its default, so a field that is dropped on the way shows up as a
// mismatch instead of passing by luck.
Record Sample() {
    Record r;
    r.level = -42;
    // This is 2^53 + 1, which a double cannot hold. A path through double would come back as
    // 9007199254740992.
    r.gold = 9007199254740993LL;
    // The largest value of the type, and a reminder that uint8_t is a character type to the
    // streams: it has to be written as the number 255, not as one byte.
    r.lives = 255;
    r.volume = 0.1f;
    r.ratio = 1.0 / 3.0;
    r.vibrate = false;
    // Leading and trailing blanks, markup characters, quotes, a tab, a line break and multi-byte
    // letters each have to survive escaping and parsing unchanged.
    r.name = "  Zoë & <\"friends\">\tline\n二 ";
    r.mood = Mood::Angry;
    // With six fixed decimals 1e-7 would be written as zero, so the last coordinate checks that
    // small values keep their digits.
    r.spawn = {1.5f, -2.25f, 1e-7f};
    r.tint = {1, 0.5f, 0, 0.25f};
    r.scores = {3, 0, -1};
    // The empty string and the single blank must stay separate entries. A reader that skips empty
    // elements or trims text would change the list.
    r.tags = {"", " ", "a"};
    r.items = {{"gem", 2}, {"key", 1}};
    r.best = {"crown", 9};
    return r;
}

std::string Xml(const std::string& body) { return "<?xml version=\"1.0\"?>" + body; }

TEST(XmlSerializer, EveryFieldKindRoundTripsExactly) {
    std::string text;
    ASSERT_TRUE(XmlSerializer::Serialize(Sample(), text));
    EXPECT_THAT(text, HasSubstr("<Record>"));
    // Pins the stored form of lists: an entry of a list of whole numbers is an element named int.
    EXPECT_THAT(text, HasSubstr("<int>3</int>"));
    auto back = XmlSerializer::Deserialize<Record>(text);
    ASSERT_TRUE(back) << text;
    const Record want = Sample();
    EXPECT_EQ(back->level, want.level);
    EXPECT_EQ(back->gold, want.gold);
    EXPECT_EQ(back->lives, want.lives);
    // Compared exactly, not within a tolerance. The text needs up to nine significant digits to
    // restore a float and seventeen for a double, and 0.1f and 1/3 have no finite binary form that
    // would hide a shortage.
    EXPECT_EQ(back->volume, want.volume);
    EXPECT_EQ(back->ratio, want.ratio);
    EXPECT_EQ(back->vibrate, want.vibrate);
    EXPECT_EQ(back->name, want.name);
    EXPECT_EQ(back->mood, want.mood);
    EXPECT_EQ(back->spawn, want.spawn);
    EXPECT_EQ(back->tint, want.tint);
    EXPECT_EQ(back->scores, want.scores);
    EXPECT_EQ(back->tags, want.tags);
    EXPECT_EQ(back->items, want.items);
    EXPECT_EQ(back->best, want.best);
}

TEST(XmlSerializer, NonFiniteNumbersAndRecursiveTypesRoundTrip) {
    Record r;
    r.volume = std::numeric_limits<float>::infinity();
    r.ratio = std::nan("");
    std::string text;
    ASSERT_TRUE(XmlSerializer::Serialize(r, text));
    auto back = XmlSerializer::Deserialize<Record>(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isinf(back->volume));
    // NaN is unequal even to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(back->ratio));

    Node tree{"root", {{"a", {{"a1", {}}}}, {"b", {}}}};
    // The string still holds the record from above. Serialize has to replace it; appended text
    // would make the next read fail.
    ASSERT_TRUE(XmlSerializer::Serialize(tree, text));
    auto t = XmlSerializer::Deserialize<Node>(text);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->children.size(), 2u);
    EXPECT_EQ(t->children[0].children[0].label, "a1");
}

TEST(XmlSerializer, MissingElementsKeepDefaultsAndUnknownOnesAreIgnored) {
    // One element is known, one is unknown and the rest are absent, as in a file written with a
    // different field list. Neither difference may fail the read.
    auto r = XmlSerializer::Deserialize<Record>(Xml("<Record><name>x</name><future>7</future></Record>"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "x");
    EXPECT_EQ(r->level, 1);
    EXPECT_EQ(r->lives, 3);
}

TEST(XmlSerializer, PolymorphicObjectsAreWrittenAsTheirRunTimeType) {
    Derived d;
    d.a = 4;
    d.extra = "more";
    // The static type passed on is Base. Written by that type, the text would have a Base root and
    // lose the extra field.
    const Base& asBase = d;
    std::string text;
    ASSERT_TRUE(XmlSerializer::Serialize(asBase, text));
    EXPECT_THAT(text, HasSubstr("<Derived>"));
    EXPECT_THAT(text, HasSubstr("<extra>more</extra>"));
}

TEST(XmlSerializer, UnregisteredTypesAreRefusedWithTheReason) {
    // The output starts with a marker so the test can see that a refused call leaves it alone.
    std::string text = "kept", error;
    EXPECT_FALSE(XmlSerializer::Serialize(Unregistered{}, text, &error));
    EXPECT_THAT(error, HasSubstr("not registered"));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(XmlSerializer::Serialize(HoldsUnregistered{}, text, &error)) << "a nested field's type counts too";
    EXPECT_FALSE(XmlSerializer::Deserialize<Unregistered>(Xml("<Unregistered/>"), &error));
}

TEST(XmlSerializer, MalformedInputFailsTheWholeReadNamingWhere) {
    // The reason gives the element path from the root. An index in brackets is zero-based and
    // counts all entries of the list, not those of the same name: the only string in scores is
    // string[1] because an int comes before it. 256 and -1 lie just outside uint8_t, and
    // 99999999999 is beyond a 32-bit int.
    struct Case { const char* xml; const char* reason; } cases[] = {
        {"<Record><level>12", "not well-formed XML at byte"},
        {"", "not well-formed XML"},
        {"<Other/>", "root element <Other> is not <Record>"},
        {"<Record><level>twelve</level></Record>", "Record/level: not a whole number"},
        {"<Record><level>99999999999</level></Record>", "Record/level: not a whole number in range"},
        {"<Record><lives>-1</lives></Record>", "Record/lives"},
        {"<Record><lives>256</lives></Record>", "Record/lives"},
        {"<Record><volume>1,5</volume></Record>", "Record/volume: not a number"},
        {"<Record><volume>infinity</volume></Record>", "Record/volume: not a number"},
        {"<Record><vibrate>yes</vibrate></Record>", "Record/vibrate: not true or false"},
        {"<Record><scores><int>1</int><string>2</string></scores></Record>", "Record/scores/string[1]"},
        {"<Record><items><Item><count>x</count></Item></items></Record>", "Record/items/Item[0]/count"},
        {"<Record><spawn><y>up</y></spawn></Record>", "Record/spawn/y"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a message from an earlier case cannot satisfy a later one.
        std::string error;
        EXPECT_FALSE(XmlSerializer::Deserialize<Record>(c.xml, &error)) << c.xml;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.xml;
    }
}

TEST(XmlSerializer, NestingDeeperThanTheLimitIsRefused) {
    std::string deep;
    // Adds 200 levels of two elements each. The closing loop below matches them all, so the text
    // is well-formed and the depth is the only reason left to refuse it.
    for (int i = 0; i < 200; ++i) deep += "<children><Node>";
    std::string xml = "<Node>" + deep;
    for (int i = 0; i < 200; ++i) xml += "</Node></children>";
    xml += "</Node>";
    std::string error;
    EXPECT_FALSE(XmlSerializer::Deserialize<Node>(xml, &error));
    EXPECT_THAT(error, HasSubstr("nested deeper than"));
}

TEST(XmlSerializer, NumbersMayCarryBlanksAndAPlusSign) {
    auto r = XmlSerializer::Deserialize<Record>(Xml("<Record><level> +7 </level><volume>\n2.5e-1 </volume></Record>"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->level, 7);
    // 0.25 is exact in binary, which makes the plain comparison valid.
    EXPECT_EQ(r->volume, 0.25f);
    // Only a single sign is accepted: dropping the plus and then reading -7 would be wrong.
    EXPECT_FALSE(XmlSerializer::Deserialize<Record>(Xml("<Record><level>+-7</level></Record>")));
}

// ---------------------------------------------------------------- files

class XmlFiles : public test::WorldTest {
protected:
    std::string Path(const char* name) { return BrindleUtilsMedia::PersistentXmlPath(name); }
    static std::string Contents(const std::string& file) {
        std::string s;
        ReadFile(file, s);
        return s;
    }
    /// The "<file>.corrupt.<stamp>" copies beside `file`, oldest first.
    static std::vector<std::string> CorruptCopies(const std::string& file) {
        std::vector<std::string> out;
        const std::string prefix = std::filesystem::path(file).filename().string() + ".corrupt.";
        // The iterator throws if the folder does not exist, so a caller must have created it. For
        // slot.xml the prefix is "slot.xml.corrupt.", which leaves out the file itself.
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
            if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
        // Directory order is unspecified. Sorting by name gives the oldest first as long as the
        // stamps sort in time order.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(XmlFiles, SaveAndLoadGoThroughTheDataFolder) {
    const Record r = Sample();
    LogCapture log;
    BrindleUtilsMedia::SaveToXml("saves/slot1", &r);
    EXPECT_EQ(Path("saves/slot1"), dataDir + "/saves/slot1.xml");
    EXPECT_TRUE(log.Contains(LogLevel::Info, dataDir + "/saves/slot1.xml")) << "the full path is logged";
    auto back = BrindleUtilsMedia::LoadFromXml<Record>("saves/slot1");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->items, r.items);
    // The stored bytes are exactly what Serializer returns, with nothing added by the file layer.
    EXPECT_EQ(BrindleUtilsMedia::Serializer(r), Contents(Path("saves/slot1")));
}

TEST_F(XmlFiles, MissingFileGivesNullQuietly) {
    LogCapture log;
    EXPECT_FALSE(BrindleUtilsMedia::LoadFromXml<Record>("nothing"));
    // An absent file is an ordinary case, such as a first start, and must not be logged like a
    // damaged one.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(XmlFiles, NullSourceOrUnregisteredTypeLeavesTheStoredFile) {
    const Record r = Sample();
    BrindleUtilsMedia::SaveToXml("slot", &r);
    const std::string before = Contents(Path("slot"));
    // The type is spelled out because it cannot be deduced from nullptr.
    BrindleUtilsMedia::SaveToXml<Record>("slot", nullptr);
    LogCapture log;
    const Unregistered u;
    BrindleUtilsMedia::SaveToXml("slot", &u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "not registered"));
    EXPECT_EQ(Contents(Path("slot")), before);
    EXPECT_EQ(BrindleUtilsMedia::Serializer(u), "");
}

TEST_F(XmlFiles, AFileThatDoesNotParseIsReportedLeftInPlaceAndCopiedAside) {
    const std::string file = Path("slot");
    std::filesystem::create_directories(dataDir);
    const std::string broken = "<Record><level>3</level><name>half a wri";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the load reads it. The stream does not create folders, hence the step above.
    std::ofstream(file, std::ios::binary) << broken;
    LogCapture log;
    EXPECT_FALSE(BrindleUtilsMedia::LoadFromXml<Record>("slot"));
    ASSERT_EQ(log.Count(LogLevel::Error), 1);
    const std::string line = log.Messages(LogLevel::Error)[0];
    EXPECT_THAT(line, HasSubstr(file));
    EXPECT_THAT(line, HasSubstr("not well-formed XML at byte"));
    const std::vector<std::string> copies = CorruptCopies(file);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_THAT(line, HasSubstr("a copy is kept as " + copies[0]));
    EXPECT_EQ(Contents(file), broken) << "nothing stored is lost";
    EXPECT_EQ(Contents(copies[0]), broken);
}

TEST_F(XmlFiles, EachCorruptFileGetsACopyOfItsOwnAndTheNewestThreeAreKept) {
    // A second damaged file must not overwrite the copy of the first: each read keeps its own, stamped copy.
    const std::string file = Path("slot");
    std::filesystem::create_directories(dataDir);
    LogCapture log;
    for (int i = 1; i <= 5; ++i) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "<Record><level>" << i << "</lev";
        // The loads follow each other quickly, so the stamps have to differ even within a short
        // time or a copy would be overwritten.
        EXPECT_FALSE(BrindleUtilsMedia::LoadFromXml<Record>("slot"));
    }
    const std::vector<std::string> copies = CorruptCopies(file);
    ASSERT_EQ(copies.size(), static_cast<size_t>(BrindleUtilsMedia::kCorruptCopiesKept));
    // Of the levels 1 to 5 the oldest two copies are gone, so k = 0 holds level 3 and k = 2 holds
    // level 5. The 3 in the expected text depends on both the five rounds and the number kept.
    for (size_t k = 0; k < copies.size(); ++k)
        EXPECT_EQ(Contents(copies[k]), "<Record><level>" + std::to_string(3 + k) + "</lev") << copies[k];
    EXPECT_EQ(log.Count(LogLevel::Error), 5);
}

TEST_F(XmlFiles, AFileOfAnotherTypeIsReportedTheSameWay) {
    const Item item{"gem", 1};
    BrindleUtilsMedia::SaveToXml("slot", &item);
    LogCapture log;
    EXPECT_FALSE(BrindleUtilsMedia::LoadFromXml<Record>("slot"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "root element <Item> is not <Record>"));
    // The content is valid for its own type, so reading it as Item proves that the failed read
    // changed nothing.
    EXPECT_TRUE(BrindleUtilsMedia::LoadFromXml<Item>("slot")) << "the file itself is untouched";
}

TEST_F(XmlFiles, AFailedWriteKeepsTheOldFile) {
    const Record r = Sample();
    BrindleUtilsMedia::SaveToXml("slot", &r);
    const std::string before = Contents(Path("slot"));
    // A folder where the atomic write puts its temporary file makes the write fail, whatever our rights.
    const std::string blocker = Path("slot") + ".tmp." + std::to_string(::getpid());
    // The name has to match the writer's own temporary name, process id included. Otherwise the
    // save succeeds and both checks below fail.
    std::filesystem::create_directories(blocker);
    // Holds the defaults, which differ from the sample, so an overwrite would be visible in the
    // contents.
    Record other;
    LogCapture log;
    BrindleUtilsMedia::SaveToXml("slot", &other);
    std::filesystem::remove_all(blocker);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "an existing file stays as it was"));
    EXPECT_EQ(Contents(Path("slot")), before);
}

}  // namespace
