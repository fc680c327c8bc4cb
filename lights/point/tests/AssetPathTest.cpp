// The stand-in core's resolution of asset names and its report of readers' error records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qutils/ErrorRecord.h"
#include "qutils/AssetPath.h"
#include "qutils/ProgressCallback.h"

namespace {

using namespace QUtils;

TEST(AssetPath, ResolvesThroughTheSearchFolders) {
    const std::string folder = ::testing::TempDir();
    const std::string file = folder + "asset_found.ies";
    std::fclose(std::fopen(file.c_str(), "wb"));
    const std::string searchPath = "/nonexistent-folder:" + folder;
    setenv("QUIL_ASSET_PATH", searchPath.c_str(), 1);

    char buffer[512];
    std::strcpy(buffer, file.c_str());
    EXPECT_EQ(checkAssetPath(buffer, sizeof buffer, nullptr), 1);  // opens as it stands
    EXPECT_EQ(std::string(buffer), file);

    std::strcpy(buffer, "some/other/folder/asset_found.ies");  // found by its last component
    EXPECT_EQ(checkAssetPath(buffer, sizeof buffer, nullptr), 1);
    EXPECT_EQ(std::string(buffer), folder + (folder.back() == '/' ? "" : "/") + "asset_found.ies");

    std::strcpy(buffer, "asset_missing.ies");
    EXPECT_EQ(checkAssetPath(buffer, sizeof buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "asset_missing.ies");

    // A resolved name that would not fit is never cut.
    char small[18];
    std::strcpy(small, "asset_found.ies");
    EXPECT_EQ(checkAssetPath(small, sizeof small, nullptr), 0);
    EXPECT_STREQ(small, "asset_found.ies");
    unsetenv("QUIL_ASSET_PATH");
}

TEST(AssetPath, ErrorRecordsReportedWithTheirCauses) {
    ErrorRecord* outer;
    makeErrorRecord(&outer, 3, 7, "outer %s", "text");
    makeErrorRecord(&outer->nested, 0, -1, nullptr);
    ProgressCallback log;
    log.reportError(outer);
    log.reportError(nullptr);
    const auto messages = log.getMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "outer text");
    EXPECT_EQ(messages[0].level, ProgressCallback::Error);
    EXPECT_EQ(messages[1].text, "");
    EXPECT_EQ(outer->code, 3);
    EXPECT_EQ(outer->value, 7);
    // A message is cut at 511 characters and always terminated.
    ErrorRecord* longRecord;
    makeErrorRecord(&longRecord, 0, -1, "%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(std::strlen(longRecord->message), 511u);
    releaseErrorRecord(longRecord);
    releaseErrorRecord(outer);
    EXPECT_EQ(outer, nullptr);
}

}  // namespace
