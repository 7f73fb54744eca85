// Handing back clean pages of mapped files (see FilePages.h).
#include "platform/render/detail/FilePages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace eng::detail {

namespace {

// "7f01-7f02 r-xp 00000000 08:01 1234   /usr/lib/x.so": the header line of a stanza.
bool ParseHeader(const std::string& line, FileMapping& m) {
    std::istringstream in(line);
    std::string range, offset, device, inode;
    if (!(in >> range >> m.perms >> offset >> device >> inode)) return false;
    const auto dash = range.find('-');
    if (dash == std::string::npos || m.perms.size() != 4) return false;
    try {
        std::size_t used = 0;
        m.begin = std::stoull(range.substr(0, dash), &used, 16);
        if (used != dash) return false;
        m.end = std::stoull(range.substr(dash + 1), &used, 16);
        if (used != range.size() - dash - 1) return false;
    } catch (const std::exception&) {
        return false;
    }
    std::getline(in >> std::ws, m.path);
    return m.end > m.begin;
}

// "Rss:  1234 kB" -> 1234 when the line names `field`.
bool FieldKb(const std::string& line, const char* field, long& out) {
    const std::string f = field;
    if (line.compare(0, f.size(), f) != 0 || line.size() <= f.size() || line[f.size()] != ':') return false;
    out = std::strtol(line.c_str() + f.size() + 1, nullptr, 10);
    return true;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::vector<FileMapping> ParseSmaps(std::istream& smaps) {
    std::vector<FileMapping> out;
    std::string line;
    bool open = false;
    bool sawAnonymous = false;
    auto close = [&] {
        // A stanza without its Anonymous line cannot be judged: it is left out.
        if (open && !sawAnonymous) out.pop_back();
        open = false;
    };
    while (std::getline(smaps, line)) {
        // Field lines are a name and a colon ("Rss:"); anything else is the header of the next stanza.
        const auto colon = line.find(':');
        const bool field = colon != std::string::npos && colon < line.find(' ') &&
                           std::all_of(line.begin(), line.begin() + colon, [](unsigned char c) { return std::isalnum(c) || c == '_'; });
        if (!field) {
            close();
            FileMapping m;
            if (ParseHeader(line, m)) {
                out.push_back(std::move(m));
                open = true;
                sawAnonymous = false;
            }
            continue;
        }
        if (!open) continue;
        long kb = 0;
        if (FieldKb(line, "Rss", kb)) out.back().residentKb = kb;
        else if (FieldKb(line, "Anonymous", kb)) out.back().anonymousKb = kb, sawAnonymous = true;
    }
    close();
    return out;
}

bool CanDropPages(const FileMapping& m) {
    if (m.perms != "r--p" && m.perms != "r-xp") return false;
    if (m.anonymousKb != 0) return false;
    if (m.path.empty() || m.path[0] != '/') return false;  // anonymous, [heap], [vdso], [stack] ...
    if (m.path.compare(0, 5, "/dev/") == 0 || m.path.compare(0, 6, "/proc/") == 0 || m.path.compare(0, 5, "/sys/") == 0)
        return false;
    if (EndsWith(m.path, " (deleted)")) return false;  // replaced or unlinked while mapped: left as it is
    return true;
}

long DropCleanFilePages() {
    std::ifstream in("/proc/self/smaps");
    if (!in) return 0;
    long dropped = 0;
    for (const FileMapping& m : ParseSmaps(in)) {
        if (!CanDropPages(m) || m.residentKb == 0) continue;
        if (madvise(reinterpret_cast<void*>(m.begin), m.end - m.begin, MADV_DONTNEED) == 0) dropped += m.residentKb;
    }
    return dropped;
}

}  // namespace eng::detail
