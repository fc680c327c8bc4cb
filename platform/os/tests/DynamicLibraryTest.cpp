#include "platform/os/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(DynamicLibrary, LoadFindAndUnload) {
    QUtils::os::LibraryHandle library = QUtils::os::loadLibrary(QUIL_OS_TEST_LIBRARY);
    ASSERT_NE(library, nullptr) << QUtils::os::lastLibraryErrorText();
    typedef int (*Answer)();
    Answer answer = reinterpret_cast<Answer>(QUtils::os::findSymbol(library, "osTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(QUtils::os::findSymbol(library, "osTestHidden"), nullptr);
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
    EXPECT_EQ(QUtils::os::loadLibrary("/proc/self/status"), nullptr);
    EXPECT_NE(QUtils::os::lastLibraryError(), 0);
    EXPECT_FALSE(QUtils::os::lastLibraryErrorText().empty());
    EXPECT_EQ(QUtils::os::loadLibrary(nullptr), nullptr);
    EXPECT_EQ(QUtils::os::findSymbol(nullptr, "osTestAnswer"), nullptr);
    EXPECT_FALSE(QUtils::os::unloadLibrary(nullptr));
}

}  // namespace
