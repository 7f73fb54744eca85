// Pages of mapped files that the process touched once (loading the GL driver: relocation tables, symbol
// lookup, static initialisers) and can give back without losing anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace eng::detail {

/// One mapping of a /proc/<pid>/smaps listing, with the figures the choice needs (kB).
struct FileMapping {
    std::uintptr_t begin = 0, end = 0;
    std::string perms;  ///< "r-xp" and the like
    std::string path;   ///< empty for anonymous memory
    long residentKb = 0;
    long anonymousKb = 0;  ///< private copies (written pages); nonzero means the file no longer holds them
};

/// Every mapping of an smaps listing, in order; malformed stanzas are skipped.
std::vector<FileMapping> ParseSmaps(std::istream& smaps);

/// True for a private, read-only mapping of a regular file whose pages are all the file's own: dropping
/// them from the process changes nothing but a later fault that maps them again from the page cache.
/// Written pages (relocated data made read-only, debugger breakpoints), shared, writable, device and
/// deleted-file mappings never qualify.
bool CanDropPages(const FileMapping& m);

/// Drops this process's resident pages of every mapping CanDropPages accepts; returns how many kB were
/// resident in them. Nothing happens (0) where /proc is not readable.
long DropCleanFilePages();

}  // namespace eng::detail
