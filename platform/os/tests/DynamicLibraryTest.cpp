/*
 * Exercises the library loader with a real test library, with missing and unsuitable files, and
 * with copies of that library cut to several lengths. Failures show in the returned null or false
 * and, where one is noted, in the thread's last error code and text, which must be read before a
 * later failure replaces them.
 */
#include "platform/os/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(DynamicLibrary, LoadFindAndUnload) {
    QUtils::os::LibraryHandle library = QUtils::os::loadLibrary(QUIL_OS_TEST_LIBRARY);
    ASSERT_NE(library, nullptr) << QUtils::os::lastLibraryErrorText();
    typedef int (*Answer)();
    Answer answer = reinterpret_cast<Answer>(QUtils::os::findSymbol(library, "osTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(QUtils::os::findSymbol(library, "osTestHidden"), nullptr);
    // The loader's message names the symbol it did not find; it is read before the next failing
    // lookup overwrites it.
    EXPECT_NE(QUtils::os::lastLibraryErrorText().find("osTestHidden"), std::string::npos);
    EXPECT_EQ(QUtils::os::findSymbol(library, "getLibDesc"), nullptr);
    EXPECT_TRUE(QUtils::os::unloadLibrary(library));
}

TEST(DynamicLibrary, MissingFileReportsErrnoAndText) {
    const char* name = "/nonexistent/quil_missing.so";
    EXPECT_EQ(QUtils::os::loadLibrary(name), nullptr);
    EXPECT_EQ(QUtils::os::lastLibraryError(), ENOENT);
    EXPECT_NE(QUtils::os::lastLibraryErrorText().find("quil_missing.so"), std::string::npos);
}

TEST(DynamicLibrary, FileThatIsNoLibraryFails) {
    // This file opens but is not ELF, so the segment check lets it through and the loader itself
    // refuses it.
    EXPECT_EQ(QUtils::os::loadLibrary("/proc/self/status"), nullptr);
    EXPECT_NE(QUtils::os::lastLibraryError(), 0);
    EXPECT_FALSE(QUtils::os::lastLibraryErrorText().empty());
    EXPECT_EQ(QUtils::os::loadLibrary(nullptr), nullptr);
    EXPECT_EQ(QUtils::os::findSymbol(nullptr, "osTestAnswer"), nullptr);
    EXPECT_FALSE(QUtils::os::unloadLibrary(nullptr));
}

// Where the last loadable segment of a 64-bit ELF image ends: past it lie only sections the
// loader never reads (symbols, debug information), so cuts are taken within it.
size_t loadableExtent(const std::vector<char>& bytes) {
    // Headers are copied out because a char buffer promises no alignment for ELF structures. The
    // bytes must hold the whole header and its segment table.
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    size_t extent = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + size_t(i) * sizeof segment, sizeof segment);
        // Counts the bytes stored in the file, not the size in memory, which may add zero-filled
        // space. A segment at offset 8192 with 768 bytes ends at 8960; taking the maximum makes
        // segment order irrelevant.
        if (segment.p_type == PT_LOAD) extent = std::max(extent, size_t(segment.p_offset + segment.p_filesz));
    }
    return extent;
}

// A library cut anywhere in its loadable part fails to load with ENOEXEC (the loader would
// fault on the missing segments), and the whole file still loads afterwards.
TEST(DynamicLibrary, CutLibraryFailsInsteadOfFaulting) {
    std::ifstream in(QUIL_OS_TEST_LIBRARY, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), sizeof(Elf64_Ehdr));
    const size_t extent = loadableExtent(bytes);
    // Puts the fixed cut at 1000 well inside the loadable part.
    ASSERT_GT(extent, 4000u);
    ASSERT_LE(extent, bytes.size());
    const std::string folder = testing::TempDir();
    // The last cut drops a single loadable byte, the smallest loss the check must notice.
    const size_t cuts[] = {1000, extent / 4, extent / 2, extent * 3 / 4, extent - 1};
    for (size_t cut : cuts) {
        const std::string path = folder + "quil_cut_" + std::to_string(cut) + ".so";
        // The temporary stream closes at the end of this statement, so the copy is fully written
        // before it is loaded.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(cut));
        QUtils::os::LibraryHandle library = QUtils::os::loadLibrary(path.c_str());
        EXPECT_EQ(library, nullptr) << cut;
        EXPECT_EQ(QUtils::os::lastLibraryError(), ENOEXEC) << cut;
        EXPECT_NE(QUtils::os::lastLibraryErrorText().find("cut short"), std::string::npos) << cut;
        if (library) QUtils::os::unloadLibrary(library);
        unlink(path.c_str());
    }
    QUtils::os::LibraryHandle whole = QUtils::os::loadLibrary(QUIL_OS_TEST_LIBRARY);
    EXPECT_NE(whole, nullptr);
    QUtils::os::unloadLibrary(whole);
}

}  // namespace
