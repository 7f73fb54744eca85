// Hooks the headless host up with the match transcript on stdout and, with --autoplay, the autoplay finger.
#include "app/AutoplayHost.h"

#include <cstdio>
#include <memory>

#include "match/Autoplay.h"
#include "match/MatchTranscript.h"

namespace {
std::unique_ptr<Autoplay> gAutoplay;

// Other parts of the program may hook the host too: each hook keeps and calls the one it replaces.
const bool kInstalled = [] {
    auto before = Hooks().beforeFirstFrame;
    Hooks().beforeFirstFrame = [before](const HostOptions& o) {
        if (before) before(o);
        static int sink = 0;
        if (sink == 0)
            sink = MatchTranscript::AddSink([](const std::string& line) {
                std::fputs(line.c_str(), stdout);
                std::fputc('\n', stdout);
                std::fflush(stdout);
            });
        if (!o.autoplay) return;
        std::string error;
        auto profile = AutoplayProfile::Parse(o.autoplayProfile, error);
        if (!profile) {
            // The command line was checked already; options built in code fall back to the expert.
            std::fprintf(stderr, "mouldrush: %s; playing as the expert\n", error.c_str());
            profile = AutoplayProfile::Named("expert");
        }
        // The finger's own stream: the same seed replays the same picks, and the opponents' draws stay theirs.
        gAutoplay = std::make_unique<Autoplay>(*profile, o.seed ? *o.seed : 0u);
    };
    auto after = Hooks().afterFrame;
    Hooks().afterFrame = [after](const HostOptions& o) {
        if (after) after(o);
        if (gAutoplay) gAutoplay->Step();
    };
    return true;
}();
}  // namespace

bool ResolveAutoplay(bool given, HostOptions& options) {
    if (!given && options.autoplayProfile.empty()) return true;
    options.autoplay = true;
    std::string error;
    if (!AutoplayProfile::Parse(options.autoplayProfile, error)) {
        std::fprintf(stderr, "mouldrush: %s\n", error.c_str());
        return false;
    }
    return true;
}
