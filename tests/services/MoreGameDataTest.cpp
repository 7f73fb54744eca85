// The cross-promotion manifest reader: defaults, kinds, damaged text and entries with unsafe names.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "services/ZebMoreGameData.h"

namespace {

// Tests how manifest text becomes a ZebMoreGameData, together with the small checks on names,
// addresses and printed text. Faults are handled on two levels: one in the document as a whole
// makes Parse return false with a reason in the error string and the output untouched, while one
// inside an entry drops that entry, adds a warning and lets Parse succeed. The address and file
// name checks also have direct tests. Only the final test needs a world, because it asks for the
// cache folder.
TEST(MoreGameData, ReadsEveryFieldAndKeepsDefaultsForMissingKeys) {
    ZebMoreGameData d;
    std::string err;
    ASSERT_TRUE(ZebMoreGameData::Parse(R"({
        "timestamp": 1700000000123, "enable": true, "bundleId": "com.example.host",
        "info": [
          { "bundleID": "com.example.a", "name": "Alpha", "title": "Play Alpha", "buttonText": "GO",
            "gif": "https://cdn.example/a.gif", "gifFileName": "a.gif", "gifHash": "0123456789abcdefABCDEF0123456789", "url": "https://store/a",
            "priority": 3 },
          { "gif": "HTTPS://cdn.example/b.gif", "gifFileName": "b.gif", "gifHash": "D41D8CD98F00B204E9800998ECF8427E" } ] })", d, &err))
        << err;
    // The value does not fit in 32 bits, so this also guards the width of the field.
    EXPECT_EQ(d.timestamp, 1700000000123);
    EXPECT_TRUE(d.enable);
    EXPECT_EQ(d.bundleId, "com.example.host");
    ASSERT_EQ(d.info.size(), 2u);
    const MoreGameInfo& a = d.info[0];
    EXPECT_EQ(a.bundleID, "com.example.a");
    EXPECT_EQ(a.name, "Alpha");
    EXPECT_EQ(a.title, "Play Alpha");
    EXPECT_EQ(a.buttonText, "GO");
    EXPECT_EQ(a.gifHash, "0123456789ABCDEFABCDEF0123456789") << "a digest is kept upper-case, as digests are computed";
    EXPECT_EQ(a.url, "https://store/a");
    EXPECT_EQ(a.priority, 3);
    // Completed has no key in this manifest; it starts false and is set later by the module, once
    // the picture is verified.
    EXPECT_FALSE(a.Completed);
    EXPECT_EQ(d.info[1].priority, 1) << "default weight";
    EXPECT_EQ(d.info[1].name, "");

    ZebMoreGameData empty;
    // An empty object is a valid manifest, and a missing "enable" means enabled.
    ASSERT_TRUE(ZebMoreGameData::Parse("{}", empty, &err));
    EXPECT_TRUE(empty.enable);
    EXPECT_EQ(empty.timestamp, 0);
    EXPECT_TRUE(empty.info.empty());
}

TEST(MoreGameData, DamagedOrMistypedManifestsAreRefusedAndLeaveTheOutputAlone) {
    // Each pair is a manifest and a fragment of the expected error. The third text is cut off
    // inside a key, as after a broken transfer; the mistyped ones must name the key at fault, and
    // 1.5 is refused rather than rounded.
    const std::pair<const char*, const char*> cases[] = {
        {"", "not valid JSON"},
        {"<html>502 Bad Gateway</html>", "not valid JSON"},
        {R"({"enable": true, "info": [ {"gif": "https://x/a.gif", "gifFileNa)", "not valid JSON"},
        {"[1, 2]", "not an object"},
        {R"({"enable": "yes"})", "\"enable\""},
        {R"({"timestamp": 1.5})", "\"timestamp\""},
        {R"({"info": {"a": 1}})", "\"info\""},
        {R"({"bundleId": 7})", "\"bundleId\""},
    };
    for (const auto& [text, fragment] : cases) {
        SCOPED_TRACE(text);
        ZebMoreGameData d;
        // A marker value: it survives only if Parse leaves the output alone until the whole text
        // is accepted. The last case has a faulty "bundleId", the very field checked here.
        d.bundleId = "untouched";
        std::string err;
        EXPECT_FALSE(ZebMoreGameData::Parse(text, d, &err));
        EXPECT_NE(err.find(fragment), std::string::npos) << err;
        EXPECT_EQ(d.bundleId, "untouched");
    }
}

TEST(MoreGameData, BadEntriesAreSkippedWithAWarningOthersKept) {
    // Every entry names a digest (added below), so each is refused for its own fault.
    std::string text = R"({ "info": [
        { "gif": "https://x/ok.gif", "gifFileName": "ok.gif" },
        { "gif": "https://x/1.gif", "gifFileName": "../escape.gif" },
        { "gif": "https://x/2.gif", "gifFileName": "/etc/passwd" },
        { "gif": "https://x/3.gif", "gifFileName": "sub/dir.gif" },
        { "gif": "https://x/4.gif", "gifFileName": "" },
        { "gif": "https://x/5.gif", "gifFileName": "back\\slash.gif" },
        { "gif": "https://x/6.gif", "gifFileName": ".." },
        { "gif": "file:///etc/passwd", "gifFileName": "local.gif" },
        { "gif": "", "gifFileName": "nogif.gif" },
        { "gif": "https://x/7.gif", "gifFileName": "neg.gif", "priority": -1 },
        { "gif": "https://x/8.gif", "gifFileName": "str.gif", "priority": "2" },
        { "gif": "https://x/9.gif", "gifFileName": "huge.gif", "priority": 4294967296 },
        { "gif": "https://x/10.gif", "gifFileName": 10 },
        "not an object",
        { "gif": "http://x/plain.gif", "gifFileName": "plain.gif" },
        { "gif": "https://x/last.gif", "gifFileName": "last.gif", "priority": 0 } ] })";
    // Inserts the digest right after the opening brace of each entry that starts with "gif". The
    // search pattern ends in a quote, so the inserted "gifHash" cannot match it, and stepping 8
    // characters on moves past the 7-character match, so the loop ends.
    for (std::size_t at = 0; (at = text.find("{ \"gif\"", at)) != std::string::npos; at += 8)
        text.insert(at + 1, " \"gifHash\": \"D41D8CD98F00B204E9800998ECF8427E\",");
    ZebMoreGameData d;
    std::string err;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ZebMoreGameData::Parse(text, d, &err, &warnings)) << err;
    ASSERT_EQ(d.info.size(), 2u);
    EXPECT_EQ(d.info[0].gifFileName, "ok.gif");
    EXPECT_EQ(d.info[1].gifFileName, "last.gif");
    // Zero is a legal priority and is kept, unlike -1, the string "2" and 4294967296 (2 to the
    // power 32) above.
    EXPECT_EQ(d.info[1].priority, 0);
    // 16 entries less the 2 kept. Entry 0 is good and the last one is too, so warnings[k] belongs
    // to entry k + 1: warnings[6] is the file: address and warnings[13] the plain http one.
    ASSERT_EQ(warnings.size(), 14u);
    EXPECT_NE(warnings[0].find("entry 1 skipped"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("not a plain file name"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[6].find("not an https address"), std::string::npos) << warnings[6];
    EXPECT_NE(warnings[13].find("'http://x/plain.gif' is not an https address"), std::string::npos) << warnings[13];
}

TEST(MoreGameData, DigestsInEitherCaseAreKeptUpperCaseAndEntriesWithoutOneAreSkipped) {
    // Only a picture that matches its digest is cached: an entry whose digest could never match would
    // otherwise be downloaded, discarded and retried for ever.
    const std::pair<const char*, const char*> cases[] = {
        {"\"gifHash\": \"d41d8cd98f00b204e9800998ecf8427e\",", "D41D8CD98F00B204E9800998ECF8427E"},
        {"\"gifHash\": \"D41d8Cd98F00b204E9800998ecf8427E\",", "D41D8CD98F00B204E9800998ECF8427E"},
        {"", nullptr},
        {"\"gifHash\": null,", nullptr},
        {"\"gifHash\": \"\",", nullptr},
        {"\"gifHash\": \"D41D8CD98F00B204E9800998ECF8427\",", nullptr},
        {"\"gifHash\": \"D41D8CD98F00B204E9800998ECF8427E0\",", nullptr},
        {"\"gifHash\": \"G41D8CD98F00B204E9800998ECF8427E\",", nullptr},
        {"\"gifHash\": \" D41D8CD98F00B204E9800998ECF842\\n\",", nullptr},
    };
    // A null second value means that the entry must be refused. The bad digests have 31 and 33
    // digits, a G, and finally a space and a line break around 30 digits: that one is 32
    // characters long, so a check of the length alone would let it through.
    for (const auto& [field, kept] : cases) {
        SCOPED_TRACE(field);
        // The field goes in front of "gif", so each non-empty one brings its own comma, and the
        // empty one leaves the key out altogether.
        const std::string text = std::string(R"({ "info": [ { )") + field +
                                 R"( "gif": "https://x/a.gif", "gifFileName": "a.gif" } ] })";
        ZebMoreGameData d;
        std::string err;
        std::vector<std::string> warnings;
        ASSERT_TRUE(ZebMoreGameData::Parse(text, d, &err, &warnings)) << err;
        if (kept) {
            ASSERT_EQ(d.info.size(), 1u);
            EXPECT_EQ(d.info[0].gifHash, kept);
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_TRUE(d.info.empty());
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("entry 0 skipped: \"gifHash\""), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find("is not an MD5 digest"), std::string::npos) << warnings[0];
            EXPECT_EQ(warnings[0].find('\n'), std::string::npos) << "outside text is escaped";
        }
    }
}

TEST(MoreGameData, OutsideTextInWarningsHasItsControlCharactersEscaped) {
    // A name with a line break and a terminal escape must not forge or colour log lines.
    const char* text = "{ \"info\": [ { \"gif\": \"https://x/a.gif\", \"gifFileName\": \"a\\n[error] forged\\u001b[31m.gif\" } ] }";
    ZebMoreGameData d;
    std::string err;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ZebMoreGameData::Parse(text, d, &err, &warnings)) << err;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].find('\n'), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find('\x1b'), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("a\\n[error] forged\\x1b[31m.gif"), std::string::npos) << warnings[0];

    // A backslash is doubled, so a real tab and the two characters \t in the source text stay
    // distinguishable in the output.
    EXPECT_EQ(ZebMoreGameData::Printable("tab\there\\ \x7f\r"), "tab\\there\\\\ \\x7f\\r");
    EXPECT_EQ(ZebMoreGameData::Printable("模具"), "模具") << "text that is not a control character stays";
    // The limit counts the text kept; the three dots come on top, which makes 13 characters here.
    EXPECT_EQ(ZebMoreGameData::Printable(std::string(500, 'x'), 10), std::string(10, 'x') + "...");
}

TEST(MoreGameData, PlainFileNamesAndWebAddresses) {
    for (const char* ok : {"a.gif", "game_1-promo.GIF", "模具.gif", ".hidden"})
        EXPECT_TRUE(ZebMoreGameData::IsPlainFileName(ok)) << ok;
    // "a..b" is no step up in a path, yet it is refused as well: two dots in a row are enough.
    for (const char* bad : {"", ".", "..", "../a", "a/..", "a..b", "/a", "a/b", "a\\b", "a\nb"})
        EXPECT_FALSE(ZebMoreGameData::IsPlainFileName(bad)) << bad;
    for (const char* ok : {"https://a.example/x?y=1", "HTTP://a.example", "http://127.0.0.1:8080/p"})
        EXPECT_TRUE(ZebMoreGameData::IsWebAddress(ok)) << ok;
    // A known scheme is not enough: a host must follow the slashes, no blank may occur, and
    // nothing may stand before the scheme, not even a dash.
    for (const char* bad : {"", "https://", "https:///path", "javascript:alert(1)", "file:///etc/passwd",
                            "ftp://a", "-https://a", "https://a b", "https://a\tb", "market://details?id=x"})
        EXPECT_FALSE(ZebMoreGameData::IsWebAddress(bad)) << bad;
    for (const char* ok : {"https://a.example/x?y=1", "HTTPS://a.example", "hTtPs://127.0.0.1:8443/p"})
        EXPECT_TRUE(ZebMoreGameData::IsSecureWebAddress(ok)) << ok;
    for (const char* bad : {"http://a.example", "HTTP://a.example", "https://", "https://a b", "httpsx://a"})
        EXPECT_FALSE(ZebMoreGameData::IsSecureWebAddress(bad)) << bad;
}

// A world fixture, since GifLocalPath asks the engine for its folders; the tests above are plain
// functions on text.
class MoreGameDataPaths : public test::WorldTest {};

TEST_F(MoreGameDataPaths, LocalPathIsTheCacheFolderJoinedWithTheName) {
    MoreGameInfo e;
    e.gifFileName = "pic.gif";
    // The name is appended as it is, so it is the name check in Parse that keeps the resulting
    // path inside the cache folder.
    EXPECT_EQ(e.GifLocalPath(), eng::Paths::temporaryCachePath() + "/pic.gif");
}

}  // namespace
