// Shared by the fuzz targets that read their input from a file: a private folder in memory-backed storage
// for the data and asset files, quiet logs, and whole-file writes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Settings.h"

namespace fuzz {

/// A fresh folder for this process (under /dev/shm when it exists, so file round trips stay cheap).
inline const std::string& ScratchDir() {
    // Never destroyed: the clean-up at exit runs after static destructors.
    static const std::string& dir = *new std::string([] {
        std::error_code ec;
        std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
        std::string d = base + "/mr-fuzz-" + std::to_string(::getpid());
        std::filesystem::remove_all(d, ec);
        std::filesystem::create_directories(d, ec);
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(ScratchDir(), e);
        });
        return d;
    }());
    return dir;
}

/// Quiet logs and a private data folder; call from LLVMFuzzerInitialize.
inline void Quiet() {
    eng::Log::SetConsoleEnabled(false);
    eng::Paths::SetDataDir(ScratchDir() + "/data");
}

inline void WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void WriteWhole(const std::string& path, const std::string& text) {
    WriteWhole(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace fuzz
