// The stand-in's bounded path splitting and joining, which the hair data path relies on.
#include "platform/maxsdk/WinStandIn.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WinStandIn, SplitsAndJoinsBothSeparators) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
        const char* joined;  // drive and folder joined again
    };
    // The folder keeps its trailing separator and the extension its dot. The second row shows that
    // a dot in a folder name starts no extension, the third that the last separator of either kind
    // ends the folder.
    const Case cases[] = {
        {"C:\\Temp\\Max\\quilhair.dra", "C:", "\\Temp\\Max\\", "quilhair", ".dra", "C:\\Temp\\Max\\"},
        {"/tmp/a.b/hair", "", "/tmp/a.b/", "hair", "", "/tmp/a.b/"},
        {"/tmp/x\\quilhair.dra", "", "/tmp/x\\", "quilhair", ".dra", "/tmp/x\\"},
        {"quilhair.dra", "", "", "quilhair", ".dra", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Three characters hold the drive letter, the colon and the terminator.
        char drive[3], dir[MAX_PATH], name[MAX_PATH], ext[MAX_PATH], joined[MAX_PATH];
        ASSERT_EQ(_splitpath_s(c.path, drive, sizeof(drive), dir, sizeof(dir), name, sizeof(name), ext, sizeof(ext)), 0);
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(ext, c.ext);
        ASSERT_EQ(_makepath_s(joined, sizeof(joined), drive, dir, nullptr, nullptr), 0);
        EXPECT_STREQ(joined, c.joined);
    }
    char full[32];
    // Joining adds what the parts lack: a separator after the folder and a dot before the
    // extension.
    ASSERT_EQ(_makepath_s(full, sizeof(full), "C:", "\\Temp", "quilhair", "dra"), 0);
    EXPECT_STREQ(full, "C:\\Temp\\quilhair.dra");
}

TEST(WinStandIn, PartsThatDoNotFitAreRefused) {
    char drive[3], dir[8];
    // The folder has 11 characters and needs 12 with its end, but dir holds 8. The drive would
    // fit, yet it is emptied too, so a failed split leaves no partial result.
    EXPECT_NE(_splitpath_s("C:\\Temporary\\x.dra", drive, sizeof(drive), dir, sizeof(dir), nullptr, 0, nullptr, 0), 0);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(dir, "");
    char joined[9];
    EXPECT_NE(_makepath_s(joined, sizeof(joined), "C:", "\\Temp\\", "x", "dra"), 0);
    EXPECT_STREQ(joined, "");
    EXPECT_EQ(_makepath_s(joined, sizeof(joined), "C:", "\\Temp\\", nullptr, nullptr), 0);  // 8 and the end fit
    EXPECT_STREQ(joined, "C:\\Temp\\");
}

}  // namespace
