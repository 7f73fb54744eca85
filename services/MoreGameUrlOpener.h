// Opens a promoted game's address with the system's URL handler, for http(s) addresses only.
#pragma once

#include <string>

/// Hands an address to the desktop's opener program ("xdg-open" unless changed) as one argument of an
/// argument vector, with no shell in between, and returns at once (the child is reaped in the
/// background). Anything but an http(s) address is refused with a warning.
class MoreGameUrlOpener {
public:
    /// True when the opener program was started.
    static bool Open(const std::string& url);
    /// The program started by Open (looked up on PATH when it has no '/'); tests point it elsewhere.
    static void SetOpenerProgram(const std::string& program);
    static const std::string& OpenerProgram();
};
