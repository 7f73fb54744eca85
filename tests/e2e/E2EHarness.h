// What every end-to-end test needs to run the real game: a folder per run, a child process in its own group
// with its output in files, a hang guard that kills the whole group, and reading what it wrote.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file);

// Whether `tool` is an executable in a folder of $PATH.
bool OnPath(const char* tool);

// A run's folder, emptied first, with an empty "data" folder in it. Kept after the test so what the run
// wrote can be looked at: beside the test executable in the build folder (a fixed folder under /tmp would be
// shared by every checkout), or in the temporary folder when that is not known.
fs::path RunDir(const std::string& name);

struct Spawn {
    std::vector<std::string> argv;  // run as it is (no shell), looked up on $PATH
    fs::path out;                   // stdout
    fs::path err;                   // stderr; empty: into `out` as well
    std::map<std::string, std::string> env;  // set or replaced in the child's environment
    std::chrono::seconds guard{240};         // a run outliving this is killed with its group
    // Off: the sanitizers' leak check is turned off in the child (its tracer can crash at the exit of a child
    // started from a test).
    bool leakCheck = true;
};

struct Exit {
    bool finished = false;  // false: it could not be started, or the hang guard killed it
    int code = -1;          // exit code, 128 + signal number when a signal ended it; -1 unless finished
    std::string error;      // why it did not finish
};

// Runs the child with stdin from /dev/null in its own process group, so a hung game is killed together with
// what it started (Xvfb included) and fails the test instead of stalling the suite. The suite's shared data
// folder ($MOULDRUSH_DATA_DIR, which would take precedence over --data-dir) is left out of its environment.
Exit RunProcess(const Spawn& spawn);

struct GameRun {
    bool finished = false;  // false: killed by the hang guard
    int exitCode = -1;
    std::string transcript;  // stdout
    std::string log;         // stderr
    bool Has(const std::string& s) const { return transcript.find(s) != std::string::npos; }
    std::string Describe() const { return "--- transcript ---\n" + transcript + "--- log ---\n" + log; }
};

// The game's command line run with stdout in dir/stdout.txt and stderr in dir/log.txt, both read back.
GameRun RunGame(const std::vector<std::string>& argv, const fs::path& dir, std::chrono::seconds hangGuard,
                bool leakCheck = true);

}  // namespace e2e
