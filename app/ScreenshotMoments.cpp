// With --screenshot-dir, saves the guide, the running match and the results of the first match shown.
#include <set>
#include <string>

#include "app/GameHost.h"
#include "match/MatchTranscript.h"
#include "platform/core/Log.h"
#include "platform/render/Capture.h"
#include "platform/tween/Tween.h"

namespace {
struct Moment {
    const char* marker;  // a transcript line containing this starts the wait
    const char* file;
    float delay;         // seconds of game time, so the covers and animations have settled
};
constexpr Moment kMoments[] = {{"guide on the player's table", "guide.png", 1.2f},
                               {"countdown: start", "match.png", 2.5f},
                               {"ranking:", "results.png", 2.0f}};

const bool kInstalled = [] {
    auto before = Hooks().beforeFirstFrame;
    Hooks().beforeFirstFrame = [before](const HostOptions& o) {
        if (before) before(o);
        if (o.screenshotDir.empty()) return;
        eng::Screenshots::SetDirectory(o.screenshotDir);
        static std::set<std::string> taken;
        MatchTranscript::AddSink([](const std::string& line) {
            for (const Moment& m : kMoments) {
                if (line.find(m.marker) == std::string::npos || taken.count(m.file)) continue;
                taken.insert(m.file);
                std::string file = m.file;
                eng::Tweens::DelayedCall(m.delay, [file] {
                    eng::Screenshots::Take(file, [file](bool ok) {
                        if (ok) eng::Log::Info("Screenshot: " + eng::Screenshots::PathOf(file));
                    });
                });
            }
        });
    };
    return true;
}();
}  // namespace
