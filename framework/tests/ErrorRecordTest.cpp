// Error records made with the name of the routine that failed, held and released by a holder.
#include "qutils/ErrorRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/tests/FailingAllocation.h"

namespace {

using namespace QUtils;

TEST(ErrorRecordRef, HoldsARecordWithItsSourceAndReleasesIt) {
    static const char source[] = "QUtils::SomeReader::read";
    ErrorRecordRef error;
    EXPECT_TRUE(error.empty());
    makeErrorRecord(error, source, -8, "Bad number at line #%d", 12);
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(error->source, source);  // the fixed text itself, not a copy
    EXPECT_EQ(error->code, -8);
    EXPECT_STREQ(error->message, "Bad number at line #12");
    EXPECT_EQ(error->nested, nullptr);
    EXPECT_EQ(error->refCount, 1);

    // A second record replaces the first; no format gives an empty message.
    makeErrorRecord(error, source, 7, nullptr);
    EXPECT_EQ(error->code, 7);
    EXPECT_STREQ(error->message, "");
    makeErrorRecord(error, source, 1, "%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(std::strlen(error->message), 511u);

    // Releasing takes the nested record along and empties the holder.
    makeErrorRecord(&error.get()->nested, 0, -1, "cause");
    EXPECT_STREQ(error->nested->source, "");  // the older form names no routine
    error.release();
    EXPECT_TRUE(error.empty());
    error.release();  // nothing held: nothing happens
}

TEST(ErrorRecordRef, NoMemoryLeavesTheHolderAsItWas) {
    ErrorRecordRef error;
    {
        FailingAllocation failing(sizeof(ErrorRecord));
        makeErrorRecord(error, "first", 1, "lost");
        EXPECT_TRUE(error.empty());
    }
    makeErrorRecord(error, "kept", 2, "held");
    {
        FailingAllocation failing(sizeof(ErrorRecord));
        makeErrorRecord(error, "second", 3, "lost");
    }
    ASSERT_FALSE(error.empty());
    EXPECT_STREQ(error->source, "kept");
    EXPECT_STREQ(error->message, "held");
}

}  // namespace
