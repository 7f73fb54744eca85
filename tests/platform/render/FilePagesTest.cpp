// Giving back pages of mapped files: which mappings qualify, reading the kernel's listing, and that the
// pages dropped from a real mapping come back unchanged while written pages are never touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render/detail/FilePages.h"

using namespace eng::detail;

namespace {

// Tests which file mappings may have their resident pages dropped, and what dropping does to them.
// The decision is checked on hand-made mappings and the parser on a made-up listing; then real
// mappings of a temporary file are looked up in /proc/self/smaps before and after
// DropCleanFilePages, which works on the whole process.
struct MappingCase {
    const char* what;
    const char* perms;
    const char* path;
    long anonymousKb;
    bool droppable;
};

class CanDropPagesTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(CanDropPagesTest, OnlyUnwrittenPrivateReadOnlyRegularFiles) {
    const MappingCase& c = GetParam();
    FileMapping m;
    m.begin = 0x1000;
    m.end = 0x9000;
    m.perms = c.perms;
    m.path = c.path;
    // Agrees with the range: 0x9000 - 0x1000 is 32768 bytes, or 32 kB, so the mapping is fully
    // resident and only the case's own values decide.
    m.residentKb = 32;
    m.anonymousKb = c.anonymousKb;
    EXPECT_EQ(CanDropPages(m), c.droppable) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Mappings, CanDropPagesTest,
    ::testing::Values(MappingCase{"library code", "r-xp", "/usr/lib/libLLVM.so.1", 0, true},
                      MappingCase{"library tables", "r--p", "/usr/lib/libLLVM.so.1", 0, true},
                      MappingCase{"relocated data made read-only", "r--p", "/usr/lib/libLLVM.so.1", 8292, false},
                      MappingCase{"code with a breakpoint written in", "r-xp", "/usr/lib/libc.so.6", 4, false},
                      MappingCase{"writable data", "rw-p", "/usr/lib/libc.so.6", 0, false},
                      MappingCase{"shared file", "r--s", "/tmp/shared.bin", 0, false},
                      MappingCase{"no access (guard)", "---p", "/usr/lib/libc.so.6", 0, false},
                      MappingCase{"the heap", "rw-p", "[heap]", 0, false},
                      MappingCase{"the vDSO", "r-xp", "[vdso]", 0, false},
                      MappingCase{"anonymous", "r--p", "", 0, false},
                      MappingCase{"a device", "r--p", "/dev/dri/renderD128", 0, false},
                      MappingCase{"a deleted file", "r--p", "/tmp/gone.so (deleted)", 0, false},
                      MappingCase{"a file of /proc", "r--p", "/proc/self/status", 0, false}));

TEST(ParseSmaps, ReadsRangesPathsAndFiguresAndSkipsWhatItCannotJudge) {
    // The listing holds traps: a path with a space, AnonHugePages beside Anonymous, flags that are
    // not a number, and a last mapping with no Anonymous line, which must be left out since its
    // written pages are unknown.
    std::istringstream in(
        "7f0000000000-7f0000004000 r-xp 00000000 08:01 1234                       /usr/lib/a b.so\n"
        "Size:                 16 kB\n"
        "Rss:                  12 kB\n"
        "AnonHugePages:         0 kB\n"
        "Anonymous:             0 kB\n"
        "VmFlags: rd ex mr mw me\n"
        "zz00-7f02 r--p 00000000 08:01 1 /usr/lib/broken.so\n"  // not a range: ignored with its fields
        "Rss:                 999 kB\n"
        "Anonymous:             0 kB\n"
        "7f0000010000-7f0000011000 rw-p 00000000 00:00 0 \n"
        "Rss:                   4 kB\n"
        "Anonymous:             4 kB\n"
        "7f0000020000-7f0000021000 r--p 00000000 08:01 99 /usr/lib/no-anonymous-line.so\n"
        "Rss:                   4 kB\n");
    const std::vector<FileMapping> maps = ParseSmaps(in);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].begin, 0x7f0000000000u);
    EXPECT_EQ(maps[0].end, 0x7f0000004000u);
    EXPECT_EQ(maps[0].perms, "r-xp");
    EXPECT_EQ(maps[0].path, "/usr/lib/a b.so");
    // Stays 12 only if the 999 kB under the broken range line was not credited to the mapping
    // before it.
    EXPECT_EQ(maps[0].residentKb, 12);
    EXPECT_EQ(maps[0].anonymousKb, 0);
    EXPECT_EQ(maps[1].path, "");
    EXPECT_EQ(maps[1].anonymousKb, 4);
}

// The mapping of this process that starts at `at`, as the kernel lists it now.
FileMapping MappingAt(const void* at) {
    std::ifstream in("/proc/self/smaps");
    for (const FileMapping& m : ParseSmaps(in))
        if (m.begin == reinterpret_cast<std::uintptr_t>(at)) return m;
    // Reached when no mapping begins at exactly this address.
    return {};
}

class MappedFile : public ::testing::Test {
protected:
    static constexpr std::size_t kPages = 16;
    void SetUp() override {
        // mkstemp replaces the X's in place, so this must be a writable array, and the path can be
        // copied only afterwards.
        char name[] = "/tmp/file-pages-XXXXXX";
        fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        path = name;
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        bytes.resize(kPages * page);
        // Adding the page number keeps pages distinct: with 4096-byte pages i * 7 repeats on every
        // page, while this makes page 0 start with 0 and page 1 with 1, so swapped pages would
        // show.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / page);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void TearDown() override {
        for (void* p : maps) munmap(p, bytes.size());
        if (fd >= 0) close(fd);
        std::remove(path.c_str());
    }
    char* Map(int prot) {
        // A private mapping keeps writes in the process's own copies, so the file and bytes stay
        // as they were written in SetUp.
        void* p = mmap(nullptr, bytes.size(), prot, MAP_PRIVATE, fd, 0);
        EXPECT_NE(p, MAP_FAILED);
        // mmap reports failure with MAP_FAILED, not null; it is turned into null for the callers'
        // checks and never recorded, so TearDown unmaps only real mappings.
        if (p == MAP_FAILED) return nullptr;
        maps.push_back(p);
        return static_cast<char*>(p);
    }
    void Touch(const char* p) {
        // One read in each page is enough to fault it in; volatile stops the compiler from
        // removing reads whose values are unused.
        for (std::size_t i = 0; i < bytes.size(); i += page) static_cast<void>(*static_cast<const volatile char*>(p + i));
    }
    int fd = -1;
    std::string path;
    std::size_t page = 4096;
    std::vector<char> bytes;
    std::vector<void*> maps;
};

TEST_F(MappedFile, ReadPagesLeaveTheProcessAndComeBackUnchanged) {
    const char* p = Map(PROT_READ);
    ASSERT_NE(p, nullptr);
    Touch(p);
    ASSERT_GT(MappingAt(p).residentKb, 0) << "the pages read are resident";
    ASSERT_TRUE(CanDropPages(MappingAt(p)));
    EXPECT_GE(DropCleanFilePages(), MappingAt(p).residentKb);
    EXPECT_EQ(MappingAt(p).residentKb, 0) << "dropped from the process";
    // Must follow the residency check, because comparing the bytes faults the pages in again.
    EXPECT_EQ(std::memcmp(p, bytes.data(), bytes.size()), 0) << "faulted back from the file as they were";
}

TEST_F(MappedFile, WrittenPagesMadeReadOnlyKeepWhatWasWritten) {
    // As the dynamic linker does with relocated data: written privately, then made read-only.
    char* p = Map(PROT_READ | PROT_WRITE);
    ASSERT_NE(p, nullptr);
    // Inverting a byte always changes it, so every page gets a private copy that differs from the
    // file.
    for (std::size_t i = 0; i < bytes.size(); i += page) p[i] = static_cast<char>(~p[i]);
    // The permissions now look like those of a droppable mapping; only the anonymous figure still
    // shows that pages were written.
    ASSERT_EQ(mprotect(p, bytes.size(), PROT_READ), 0);
    ASSERT_FALSE(CanDropPages(MappingAt(p)));
    DropCleanFilePages();
    for (std::size_t i = 0; i < bytes.size(); i += page)
        ASSERT_EQ(p[i], static_cast<char>(~bytes[i])) << "page " << i / page << " lost what was written";
}

}  // namespace
