// Shared pieces of the animation tests: a world with a private assets folder, event recorders, colour targets.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "platform/anim/Animator.h"
#include "platform/anim/ColorTarget.h"

namespace animtest {

/// A world whose assets folder is a fresh temporary one, so clips and controllers can be written as files.
class AnimWorld : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        previousAssets = eng::Paths::assetsPath();
        assetsDir = test::MakeTempDir("mr-anim-assets");
        eng::Paths::SetAssetsDir(assetsDir);
    }
    void TearDown() override {
        WorldTest::TearDown();
        eng::Paths::SetAssetsDir(previousAssets);
        std::error_code ec;
        std::filesystem::remove_all(assetsDir, ec);
    }
    /// Writes "<assets>/Resources/<path>.json".
    void WriteResource(const std::string& path, const std::string& text) {
        std::filesystem::path file = std::filesystem::path(assetsDir) / "Resources" / (path + ".json");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void WriteResource(const std::string& path, const nlohmann::json& j) { WriteResource(path, j.dump(2)); }

    /// Steps an animator in `n` equal slices covering `seconds`.
    static void Step(eng::Animator* a, double seconds, int n = 1) {
        for (int i = 0; i < n; ++i) a->Advance(static_cast<float>(seconds / n));
    }

    std::string assetsDir;
    std::string previousAssets;
};

/// Records every message it registered for, with the animator's state time at delivery.
struct EventRecorder : eng::Component {
    struct Hit {
        std::string function;
        std::string arg;
        float stateTime;
    };
    std::vector<Hit> hits;
    eng::Animator* animator = nullptr;
    void Listen(const std::string& function) {
        RegisterMessage(function, [this, function](const std::string& arg) {
            hits.push_back({function, arg, animator ? animator->GetStateTime() : -1.0f});
        });
    }
    std::vector<std::string> Args() const {
        std::vector<std::string> out;
        for (auto& h : hits) out.push_back(h.arg);
        return out;
    }
};

/// A drawing stand-in that takes its colour from clips.
struct ColorProbe : eng::Component, eng::IColorTarget {
    eng::Color color{0.5f, 0.5f, 0.5f, 1.0f};
    int sets = 0;
    eng::Color GetColor() const override { return color; }
    void SetColor(const eng::Color& c) override {
        color = c;
        ++sets;
    }
};

/// A linear 0 -> `to` track for one channel of a property.
inline nlohmann::json LinearTrack(const std::string& path, const std::string& property, float length, float from,
                                  float to) {
    return {{"path", path},
            {"property", property},
            {"keys", nlohmann::json::array({{{"t", 0}, {"v", from}}, {{"t", length}, {"v", to}}})}};
}

}  // namespace animtest
