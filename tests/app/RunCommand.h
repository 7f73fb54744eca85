// Runs the game (or any command line) through the shell, as the tests of the executable do.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace apptest {

struct RunResult {
    int code = -1;    ///< the exit code; -1 when the command could not start or did not exit normally
    std::string out;  ///< what it wrote on its standard output (add " 2>&1" to the command for both)
};

/// Runs `command` with /bin/sh and waits for it.
inline RunResult RunCommand(const std::string& command) {
    RunResult r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace apptest
