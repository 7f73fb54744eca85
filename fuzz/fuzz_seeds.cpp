// Writes the seed corpora of the fuzz targets whose inputs the game itself produces: the stored settings, the
// events log, the preference store, cipher texts, PNG pictures and OBJ models, each through the game's own
// writers, a GIF and a cross-promotion manifest, and XML objects through the XML serializer. Usage: fuzz_seeds <corpus folder> (one sub-folder per target). `fuzz/make_corpus` runs it and adds
// the asset files (scenes, templates, clips, atlases, sounds) made by the content generators.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "XmlFuzzTypes.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/kit/PublisherKit.h"
#include "platform/kit/SocialService.h"
#include "platform/render/Mesh.h"
#include "platform/render/Png.h"
#include "services/CryptUtils.h"
#include "services/GifEncoder.h"
#include "services/ZebPlayerPrefs.h"
#include "toolkit/XmlSerializer.h"

namespace fs = std::filesystem;

namespace {
// Produces starting inputs for the fuzz targets by running the game's writers on small sample
// data. main sets gOut and then calls one function per group of formats; each builds its bytes and
// hands them to Put, which files them under the target's name. The settings and event writers work
// through files, so those functions first move the data folder into a temporary one and read the
// results back with Slurp.
std::string gOut;

// Creates the target's folder on demand and replaces a seed of the same name, so a second run
// refreshes the corpus. Binary mode keeps PNG and GIF bytes unaltered.
void Put(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(gOut + "/" + target);
    std::ofstream(gOut + "/" + target + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Slurp(const std::string& file) {
    std::string text;
    eng::ReadFile(file, text);
    return text;
}

// Takes two snapshots of one store. Nothing is cleared in between, so the second changes CurLevel
// and Volume and adds Name on top of the first. Save has to come before each Slurp, which reads
// the file and not the values in memory.
void SettingsSeeds(const std::string& data) {
    eng::Paths::SetDataDir(data + "/settings");
    eng::StoredSettings::SetInt("CurLevel", 12);
    eng::StoredSettings::SetInt("GoldCount", 340);
    eng::StoredSettings::SetFloat("Volume", 0.75f);
    eng::StoredSettings::SetString("Lang", "zh");
    eng::StoredSettings::Save();
    Put("settings_fuzz", "progress.json", Slurp(eng::StoredSettings::FilePath()));
    // The largest 32-bit signed integer, and below it a float close to the top of its range (about
    // 3.4e38).
    eng::StoredSettings::SetInt("CurLevel", 2147483647);
    eng::StoredSettings::SetFloat("Volume", 3.0e38f);
    eng::StoredSettings::SetString("Name", "玩家");
    eng::StoredSettings::Save();
    Put("settings_fuzz", "extremes.json", Slurp(eng::StoredSettings::FilePath()));
}

void EventSeeds(const std::string& data) {
    eng::Paths::SetDataDir(data + "/events");
    eng::PublisherKit::Initialize();
    eng::PublisherKit::LevelStarted(eng::AnyValue(3), eng::AnyValue());
    eng::PublisherKit::LevelComplete(eng::AnyValue(3), eng::AnyValue(120));
    eng::PublisherKit::UpgradePurchase("skin", 2, {{"gold", 50, "spend"}});
    eng::PublisherKit::AnalyticsCustom("Shop");
    Put("events_log_fuzz", "session.jsonl", Slurp(eng::PublisherKit::EventFilePath()));
    // Signing in comes before the two reports, whose file then becomes a second seed for the
    // events log target.
    eng::SocialService::Configure(true, "Player");
    eng::SocialService::Authenticate();
    eng::SocialService::ReportScore(420, "best");
    eng::SocialService::ReportProgress("first_win", 100.0);
    Put("events_log_fuzz", "social_reports.jsonl",
        Slurp(eng::Paths::persistentDataPath() + "/" + eng::SocialService::kReportFileName));
    // These settings are built by hand. One is indented and the other written on a single line, so
    // the reader meets both layouts.
    nlohmann::json social = {{"signIn", true}, {"userName", "玩家"}};
    Put("social_fuzz", "signed_in.json", social.dump(1));
    Put("social_fuzz", "signed_out.json", nlohmann::json({{"signIn", false}}).dump());
    // Mixes a boolean, integers, a fraction and a string, so the seed covers several value types.
    nlohmann::json remote = {{"ads_enabled", true}, {"interstitial_every", 3}, {"reward_gold", 50},
                             {"speed", 1.25}, {"banner", "bottom"}};
    Put("remote_settings_fuzz", "remote.json", remote.dump(1));
}

void PrefsSeeds() {
    // Starts from an empty store so that the seed holds exactly the three keys set below.
    ZebPlayerPrefs::Clear();
    ZebPlayerPrefs::SetInt("CurLevel", 7);
    ZebPlayerPrefs::SetFloat("Volume", 0.5f);
    ZebPlayerPrefs::SetString("Name", "玩家");
    Put("prefs_fuzz", "store.json", ZebPlayerPrefs::ToJson());
}

void CryptSeeds() {
    const std::string text = "{\"gold\":340,\"名\":\"玩家\"}";
    // The keys and vectors here must stay equal to those in crypt_fuzz.cpp; otherwise the target
    // could not decrypt these texts back to their content and would mostly exercise its refusals.
    Put("crypt_fuzz", "c.txt", CryptUtils::EncryptC(text, "0123456789abcdefghijklmn", "12345678"));
    Put("crypt_fuzz", "t.txt", CryptUtils::EncryptT(text, "0123456789abcdef0123456789abcdef", "abcdef0123456789"));
    Put("crypt_fuzz", "base64.txt", CryptUtils::Base64Encode(CryptUtils::Bytes(text.begin(), text.end())));
}

void PngSeeds() {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{16, 16}}) {
        std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        // The cast keeps the value modulo 256, so byte 7 is 259 - 256 = 3. As 37 is odd, the
        // pattern repeats only after 256 bytes, which gives varied colours and alpha.
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
        std::vector<std::uint8_t> png;
        eng::EncodePng(w, h, rgba.data(), png);
        Put("png_fuzz", std::to_string(w) + "x" + std::to_string(h) + ".png", std::string(png.begin(), png.end()));
    }
}

void ObjSeeds() {
    // The primitives written as OBJ text, one with normals and one without.
    for (const char* name : {"box", "wedge"}) {
        auto mesh = eng::Meshes::MakePrimitive(name);
        std::string obj = "# " + std::string(name) + "\no " + name + "\n";
        // Ample for three %g numbers, which take at most 12 characters each for a float.
        char line[128];
        for (const auto& p : mesh->positions) {
            std::snprintf(line, sizeof line, "v %g %g %g\n", p.x, p.y, p.z);
            obj += line;
        }
        const bool normals = std::string(name) == "box";
        if (normals)
            for (const auto& n : mesh->normals) {
                std::snprintf(line, sizeof line, "vn %g %g %g\n", n.x, n.y, n.z);
                obj += line;
            }
        // Steps by whole triangles; the i + 2 test keeps the inner loop in range, so 7 indices
        // would give two faces.
        for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
            obj += "f";
            for (int k = 0; k < 3; ++k) {
                // OBJ counts vertices from 1, so mesh index 0 is written as 1.
                const unsigned v = mesh->indices[i + k] + 1;
                // With normals a corner reads "1//1": position, empty texture slot, normal. One
                // number serves both because positions and normals are written in the same order.
                obj += normals ? " " + std::to_string(v) + "//" + std::to_string(v) : " " + std::to_string(v);
            }
            obj += "\n";
        }
        Put("obj_fuzz", std::string(name) + ".obj", obj);
    }
}
void ServiceSeeds() {
    // A two-frame GIF as the encoder writes it, and a manifest naming it with its digest.
    GifEncodeFrame a, b;
    a.width = b.width = 4;
    a.height = b.height = 3;
    // One palette index per pixel, 4 x 3 = 12, each below the four colours passed to the encoder.
    a.indices = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    b.indices = {3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0};
    // Disposal 2 clears the frame's area to the background afterwards, and index 1 is see-through,
    // so the second frame brings in both compositing cases.
    b.disposal = 2;
    b.transparentIndex = 1;
    std::vector<std::uint8_t> gif;
    GifEncoder::Encode(4, 3, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff}, {a, b}, 0, gif);
    Put("gif_fuzz", "two_frames.gif", std::string(gif.begin(), gif.end()));
    // The timestamp needs more than 32 bits. The digest is taken from the GIF bytes just encoded,
    // so it must be computed after Encode.
    nlohmann::json manifest = {
        {"timestamp", 1700000000123LL}, {"enable", true}, {"bundleId", "com.example.host"},
        {"info", nlohmann::json::array({{{"bundleID", "com.example.a"}, {"name", "Alpha"}, {"title", "Play Alpha"},
                                         {"buttonText", "GO"}, {"gif", "https://cdn.example/a.gif"},
                                         {"gifFileName", "a.gif"}, {"gifHash", CryptUtils::Md5(gif)},
                                         {"url", "https://store.example/a"}, {"priority", 3}}})}};
    Put("manifest_fuzz", "manifest.json", manifest.dump(1));
}

void XmlSeeds() {
    // Objects of the XML target's kinds as the serializer writes them: a bare leaf, and a tree with every
    // field kind set, lists and two levels of nesting.
    fuzz::RegisterXmlTypes();
    fuzz::Leaf leaf;
    // Non-ASCII text together with the characters XML has to escape.
    leaf.name = "模具 <&\"'>";
    leaf.weight = -2.5f;
    // The last id is 2^53 + 1, which a double cannot hold; a detour through one would turn it into
    // 9007199254740992.
    leaf.ids = {0, -1, 9007199254740993LL};
    fuzz::Tree tree;
    tree.level = 42;
    tree.flags = 0xA5;
    tree.open = true;
    // A third has no exact binary or short decimal form, so the text shows how many digits the
    // serializer writes.
    tree.ratio = 1.0 / 3.0;
    tree.at = {1.5f, -2.0f, 1e-3f};
    tree.tint = {1.0f, 0.5f, 0.25f, 0.75f};
    tree.tags = {"red", "", "blue green"};
    tree.leaves = {leaf, fuzz::Leaf{}};
    fuzz::Tree child;
    child.level = -7;
    child.children = {fuzz::Tree{}};
    // The braces copy child, so it must be filled in completely before this line.
    tree.children = {child};
    std::string text;
    // A seed is written only when the serializer reports success; text is reused for all three
    // objects.
    if (XmlSerializer::Serialize(leaf, text)) Put("xml_fuzz", "leaf.xml", text);
    if (XmlSerializer::Serialize(tree, text)) Put("xml_fuzz", "tree.xml", text);
    if (XmlSerializer::Serialize(fuzz::Tree{}, text)) Put("xml_fuzz", "empty_tree.xml", text);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    gOut = argv[1];
    eng::Log::SetConsoleEnabled(false);
    // The process id gives runs at the same time separate folders.
    const std::string data = fs::temp_directory_path().string() + "/mr-fuzz-seeds-" + std::to_string(::getpid());
    // This and EventSeeds redirect the data folder, which then stays inside the temporary one for
    // the functions that follow.
    SettingsSeeds(data);
    EventSeeds(data);
    PrefsSeeds();
    CryptSeeds();
    PngSeeds();
    ObjSeeds();
    ServiceSeeds();
    XmlSeeds();
    std::error_code ec;
    // The error code overload does not throw on a file system error, so a failed clean-up does not
    // spoil a finished corpus.
    fs::remove_all(data, ec);
    return 0;
}
