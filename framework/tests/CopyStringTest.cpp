/*
 * Checks the bounded string copy with sizes that cut, fit or exclude the text, and with a null
 * text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/plugin/CopyString.h"

namespace {

TEST(CopyString, BoundedCopies) {
    struct Case {
        const char* text;
        int size;
        int written;
        const char* result;  // null: destination untouched
    };
    // The count written includes the terminator: "abc" into 3 bytes gives "ab" and 3. A null text
    // copies as an empty one, giving 1.
    const Case cases[] = {
        {"abc", 0, 0, nullptr}, {"abc", -3, 0, nullptr}, {"abc", 1, 1, ""},   {"abc", 3, 3, "ab"},
        {"abc", 4, 4, "abc"},   {"abc", 10, 4, "abc"},   {nullptr, 5, 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(QUtils::copyString(buffer, c.text, c.size), c.written) << c.size;
        if (c.result) {
            EXPECT_STREQ(buffer, c.result) << c.size;
        } else {
            // Sizes below one may not even write a terminator.
            EXPECT_EQ(buffer[0], 'x');
        }
        if (c.size > 0) {
            EXPECT_EQ(buffer[c.size], 'x') << "nothing beyond the buffer";
        }
    }
}

}  // namespace
