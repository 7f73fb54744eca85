/*
 * Runs a program as a child process and hands back how it ended and what it wrote. RunGame fills a
 * Spawn whose two output files lie in the run's folder, RunProcess starts it and polls until it
 * ends or its guard time is up, and ReadText then loads the files. RunDir has to come before
 * RunGame, since the child's output files are opened in a folder that must already exist.
 */
#include "E2EHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool OnPath(const char* tool) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((fs::path(d) / tool).c_str(), X_OK) == 0) return true;
    return false;
}

fs::path RunDir(const std::string& name) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path dir = (ec ? fs::path(testing::TempDir()) : exe.parent_path()) / "e2e-output" / name;
    ec.clear();
    // A failed removal is ignored here, while create_directories below throws if the folder cannot
    // be made.
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "data");
    return dir;
}

namespace {

std::vector<std::string> ChildEnvironment(const Spawn& spawn) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv(*e);
        const std::string key = kv.substr(0, kv.find('='));
        // Keys that spawn.env sets are dropped here and added after the loop, so the child never
        // sees two values for one name.
        if (key == "MOULDRUSH_DATA_DIR" || spawn.env.count(key)) continue;
        env.push_back(!spawn.leakCheck && key == "ASAN_OPTIONS" ? kv + ":detect_leaks=0" : kv);
    }
    for (const auto& [k, v] : spawn.env) env.push_back(k + "=" + v);
    return env;
}

}  // namespace

Exit RunProcess(const Spawn& spawn) {
    Exit r;
    if (spawn.argv.empty()) {
        r.error = "nothing to run";
        return r;
    }
    std::vector<std::string> env = ChildEnvironment(spawn);
    std::vector<char*> envp, args;
    // These pointers refer into the strings of `env`, which must stay unchanged until the spawn
    // call has returned.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : spawn.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, spawn.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added, so descriptor 1 is already the output file when it is
    // copied to 2. Both then share one file offset and do not overwrite each other.
    if (spawn.err.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, spawn.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group id, which is what lets kill(-pid) below reach
    // its descendants too.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        r.error = "could not start " + spawn.argv[0] + ": " + std::strerror(rc);
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + spawn.guard;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            // Collects the killed child so that no zombie stays behind.
            waitpid(pid, &status, 0);
            r.error = spawn.argv[0] + " did not end within " + std::to_string(spawn.guard.count()) + " s";
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    r.finished = true;
    // exit(3) gives 3, and an end by SIGKILL (9) gives 137.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

GameRun RunGame(const std::vector<std::string>& argv, const fs::path& dir, std::chrono::seconds hangGuard,
                bool leakCheck) {
    Spawn spawn;
    spawn.argv = argv;
    spawn.out = dir / "stdout.txt";
    spawn.err = dir / "log.txt";
    spawn.guard = hangGuard;
    spawn.leakCheck = leakCheck;
    const Exit exit = RunProcess(spawn);
    GameRun r;
    r.finished = exit.finished;
    r.exitCode = exit.code;
    r.transcript = ReadText(spawn.out);
    r.log = ReadText(spawn.err);
    // GameRun has no error field, so the reason goes at the end of the log, where Describe() shows
    // it.
    if (!exit.finished && !exit.error.empty()) r.log += (r.log.empty() ? "" : "\n") + exit.error + "\n";
    return r;
}

}  // namespace e2e
