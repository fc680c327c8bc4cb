/*
 * Tests the wildcard file search and the textual path folding of QUtils::os. The search tests work
 * on real files in a temporary folder made anew for each test and removed after it; the folding
 * test compares strings only.
 */
#include "platform/os/FileSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

class FolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the folder's actual name over the X characters.
        char pattern[] = "/tmp/quil_os_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    void touch(const std::string& name) { std::ofstream(folder + "/" + name) << "x"; }

    std::string folder;
};

TEST_F(FolderFixture, MatchingFilesSortedByName) {
    for (const char* name : {"quil_Zeta.so", "quil_alpha.so", "quil_Beta.so", "quil_notes.txt", "other.so", "quil_.so"})
        touch(name);
    mkdir((folder + "/quil_folder.so").c_str(), 0700);  // folders are not listed
    // Order is by byte value: '.' before capitals, capitals before small letters. The star also
    // matches nothing, as in quil_.so.
    EXPECT_EQ(QUtils::os::findFiles(folder + "/quil_*.so"),
              (std::vector<std::string>{"quil_.so", "quil_Beta.so", "quil_Zeta.so", "quil_alpha.so"}));
    EXPECT_EQ(QUtils::os::findFiles(folder + "/quil_?eta.so"), (std::vector<std::string>{"quil_Beta.so", "quil_Zeta.so"}));
}

TEST_F(FolderFixture, NothingToListGivesAnEmptyList) {
    touch("readme.txt");
    EXPECT_TRUE(QUtils::os::findFiles(folder + "/quil_*.so").empty());
    EXPECT_TRUE(QUtils::os::findFiles(folder + "/missing/quil_*.so").empty());
}

TEST(FullPath, FoldsNamesByText) {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    const std::string cwd = buffer;
    struct Case {
        std::string name;
        std::string full;
    };
    // In "/a/./b/../c/" the dot vanishes, ".." takes b away and the final slash stays, giving
    // "/a/c/"; above the root ".." has no effect.
    const Case cases[] = {
        {"/a/b/c.so", "/a/b/c.so"},
        {"/a/./b/../c/", "/a/c/"},
        {"//a///b", "/a/b"},
        {"/..", "/"},
        {"/a/b/..", "/a"},
        {"/plugins/quil_*.so", "/plugins/quil_*.so"},  // wildcards pass through
        {"not-there/x.so", cwd + "/not-there/x.so"},
        {"./x/../y", cwd + "/y"},
        {".", cwd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QUtils::os::fullPath(c.name), c.full) << c.name;
}

}  // namespace
