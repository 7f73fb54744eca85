// Hooks the headless host up with the match transcript on stdout and, with --autoplay, the autoplay finger.
#include <cstdio>
#include <memory>

#include "app/GameHost.h"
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
        if (o.autoplay) gAutoplay = std::make_unique<Autoplay>();
    };
    auto after = Hooks().afterFrame;
    Hooks().afterFrame = [after](const HostOptions& o) {
        if (after) after(o);
        if (gAutoplay) gAutoplay->Step();
    };
    return true;
}();
}  // namespace
