// Helpers of the audio tests: test tones, WAV files written and read back, and re-running this binary as a child.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace audiotest {

/// A sine tone, 16-bit mono.
inline std::vector<std::int16_t> Sine(double seconds, int rate = 22050, double freq = 440.0, double amp = 0.5) {
    std::vector<std::int16_t> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amp * 32767.0 * std::sin(2.0 * M_PI * freq * i / rate)));
    return s;
}

/// Writes 16-bit samples with libsndfile in the given major format (SF_FORMAT_WAV, SF_FORMAT_OGG, ...).
inline bool WriteSound(const std::string& file, const std::vector<std::int16_t>& samples, int channels, int rate,
                       int major = SF_FORMAT_WAV, int sub = SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = major | sub;
    if (!sf_format_check(&info)) return false;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    bool ok = sf_writef_short(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

inline void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

/// A decoded WAV file: interleaved samples scaled to -1..1.
struct Wav {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
    /// Root mean square over every channel of frames [from, to).
    double Rms(size_t from, size_t to) const {
        double sum = 0;
        size_t n = 0;
        for (size_t i = from * channels; i < to * channels && i < samples.size(); ++i, ++n)
            sum += samples[i] * samples[i];
        return n ? std::sqrt(sum / n) : 0.0;
    }
    double Peak(size_t from, size_t to) const {
        double p = 0;
        for (size_t i = from * channels; i < to * channels && i < samples.size(); ++i)
            p = std::max(p, std::fabs(double(samples[i])));
        return p;
    }
};

/// Reads a RIFF WAVE file by hand (PCM 16-bit or 32-bit float, plain or extensible format chunk). A data
/// chunk whose size was never filled in is read to the end of the file.
inline bool ReadWav(const std::string& file, Wav& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t o) { return std::uint32_t(std::uint8_t(b[o])) | std::uint32_t(std::uint8_t(b[o + 1])) << 8; };
    auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        error = "not a RIFF WAVE file (" + std::to_string(b.size()) + " bytes)";
        return false;
    }
    int format = 0, bits = 0;
    for (size_t o = 12; o + 8 <= b.size();) {
        std::string id = b.substr(o, 4);
        size_t size = u32(o + 4);
        size_t body = o + 8;
        if (id == "fmt " && body + 16 <= b.size()) {
            format = int(u16(body));
            out.channels = int(u16(body + 2));
            out.rate = int(u32(body + 4));
            bits = int(u16(body + 14));
            if (format == 0xFFFE && size >= 40 && body + 26 <= b.size()) format = int(u16(body + 24));
        } else if (id == "data") {
            if (size == 0 || body + size > b.size()) size = b.size() - body;
            if (out.channels <= 0) { error = "data before fmt"; return false; }
            if (format == 1 && bits == 16) {
                for (size_t i = body; i + 2 <= body + size; i += 2)
                    out.samples.push_back(std::int16_t(u16(i)) / 32768.0f);
            } else if (format == 3 && bits == 32) {
                for (size_t i = body; i + 4 <= body + size; i += 4) {
                    std::uint32_t v = u32(i);
                    float f;
                    std::memcpy(&f, &v, 4);
                    out.samples.push_back(f);
                }
            } else {
                error = "unsupported sample format " + std::to_string(format) + "/" + std::to_string(bits);
                return false;
            }
            return true;
        }
        o = body + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

/// Runs this test binary again with only `filter`, `set` added to (and `unset` and every GTEST_ variable
/// removed from) the environment; its output goes to `logFile`. Returns the exit status, or -1.
inline int RunSelf(const std::string& filter, const std::map<std::string, std::string>& set,
                   const std::vector<std::string>& unset, const std::string& logFile) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string k = kv.substr(0, kv.find('='));
        bool drop = k.rfind("GTEST_", 0) == 0 || set.count(k);
        for (auto& u : unset) drop = drop || k == u;
        if (!drop) env.push_back(kv);
    }
    for (auto& [k, v] : set) env.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", flag = "--gtest_filter=" + filter;
    char* argv[] = {exe.data(), flag.data(), nullptr};

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

inline std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Set in a child run started by RunSelf; the child cases skip otherwise.
inline const char* ChildMode() { return std::getenv("MR_AUDIO_CHILD"); }

}  // namespace audiotest
