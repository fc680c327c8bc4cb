/*
 * Checks a string class whose copies share one reference-counted buffer until one of them changes.
 * The tests compare buffer addresses and counts as well as text, since a wrong count could leave
 * the text looking right. They cover null against empty text, detaching from a shared buffer,
 * resizing, source text that lies inside the string itself, and release through a table of
 * strings.
 */
#include "tools/descdump/CharString.h"

#include "framework/plugin/Table.h"

#include <gtest/gtest.h>

#include <string>

using QUtils::CharString;

namespace {

// The null string has no buffer and reads as 0, which keeps it apart from a sole owner's 1.
int refCount(const CharString& s) { return s.buffer() ? s.buffer()->refCount : 0; }

TEST(CharString, NullTextGivesTheNullString) {
    CharString s("text");
    s.set(nullptr);
    EXPECT_EQ(s.ptr(), nullptr);
    EXPECT_EQ(s.buffer(), nullptr);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.length(), 0u);

    CharString none(nullptr);
    EXPECT_EQ(none.ptr(), nullptr);
}

// Empty and null text both count as empty, but only null text leaves ptr() null.
TEST(CharString, EmptyTextHasABufferButIsEmpty) {
    CharString s("");
    ASSERT_NE(s.ptr(), nullptr);
    EXPECT_STREQ(s.ptr(), "");
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.append(";"), 1);
    EXPECT_STREQ(s.ptr(), ";");
    EXPECT_FALSE(s.empty());
}

TEST(CharString, CopiesShareTheBufferUntilOneChanges) {
    CharString a("first");
    CharString b(a);
    EXPECT_EQ(a.buffer(), b.buffer());
    EXPECT_EQ(refCount(a), 2);

    b.set("second");
    EXPECT_STREQ(a.ptr(), "first");
    EXPECT_STREQ(b.ptr(), "second");
    EXPECT_NE(a.buffer(), b.buffer());
    EXPECT_EQ(refCount(a), 1);
    EXPECT_EQ(refCount(b), 1);
}

TEST(CharString, AppendToASharedBufferChangesOnlyTheAppendedString) {
    CharString a("dir1");
    CharString b = a;
    EXPECT_EQ(b.append(";dir2"), 1);
    EXPECT_STREQ(a.ptr(), "dir1");
    EXPECT_STREQ(b.ptr(), "dir1;dir2");
    EXPECT_EQ(refCount(a), 1);
    EXPECT_EQ(refCount(b), 1);
}

TEST(CharString, AppendNullDoesNothingAndAppendToNullSets) {
    CharString s("x");
    EXPECT_EQ(s.append(nullptr), 0);
    EXPECT_STREQ(s.ptr(), "x");

    CharString none;
    EXPECT_EQ(none.append("abc"), 1);
    EXPECT_STREQ(none.ptr(), "abc");
}

TEST(CharString, AssignmentKeepsCountsRight) {
    CharString a("one");
    CharString b("two");
    b = a;
    EXPECT_EQ(a.buffer(), b.buffer());
    EXPECT_EQ(refCount(a), 2);
    CharString& alias = b;
    b = alias;  // self-assignment keeps the reference
    EXPECT_EQ(b.buffer(), a.buffer());
    EXPECT_EQ(refCount(a), 2);
    {
        // The inner copy is a third owner; leaving the block must give its reference back.
        CharString c = a;
        EXPECT_EQ(refCount(a), 3);
    }
    EXPECT_EQ(refCount(a), 2);
    // Assigning a null string must drop b's reference to the shared buffer, leaving a as the only
    // owner.
    b = CharString();
    EXPECT_EQ(refCount(a), 1);
}

TEST(CharString, MakeUniqueCopiesOnlyASharedBuffer) {
    CharString a("attr");
    const QUtils::CharStringBuf* own = a.buffer();
    a.makeUnique();
    EXPECT_EQ(a.buffer(), own);

    CharString b = a;
    b.makeUnique();
    EXPECT_NE(b.buffer(), a.buffer());
    EXPECT_STREQ(b.ptr(), "attr");
    EXPECT_EQ(refCount(a), 1);
    EXPECT_EQ(refCount(b), 1);

    CharString none;
    // A null string has nothing to copy, and no buffer may be created for it.
    none.makeUnique();
    EXPECT_EQ(none.buffer(), nullptr);
}

TEST(CharString, AllocBufferResizesAnUnsharedBufferInPlace) {
    CharString s("abc");
    // The size leaves out the terminator: after a request for 10, the test writes ten characters
    // and a '\0' at index 10.
    char* data = s.allocBuffer(10);
    EXPECT_EQ(data, s.ptr());
    EXPECT_STREQ(s.ptr(), "abc");  // content kept
    std::string longer = "abcdefghij";
    std::copy(longer.begin(), longer.end(), data);
    data[10] = '\0';
    EXPECT_STREQ(s.ptr(), "abcdefghij");

    CharString shared = s;
    // Even a request for less room must detach first, or the text seen through the other owner
    // would change.
    s.allocBuffer(3);
    EXPECT_STREQ(shared.ptr(), "abcdefghij");
    EXPECT_NE(s.buffer(), shared.buffer());
}

// The text to copy may lie in the string's own buffer, which resizing can move or free.
TEST(CharString, SetAndAppendFromTheOwnText) {
    CharString s("0123456789");
    // Source and destination overlap here, as the tail moves to the front of the same buffer.
    s.set(s.ptr() + 4);
    EXPECT_STREQ(s.ptr(), "456789");
    s.set(s.ptr());
    EXPECT_STREQ(s.ptr(), "456789");

    std::string expected = "456789";
    // Six doublings take 6 characters to 384. The argument is a pointer taken before the call, so
    // append must still find the text after its buffer moves.
    for (int i = 0; i < 6; ++i) {  // grows far enough that the buffer moves
        s.append(s.ptr());
        expected += expected;
    }
    EXPECT_EQ(std::string(s.ptr()), expected);

    CharString t("abcdef");
    t.append(t.ptr() + 3);
    EXPECT_STREQ(t.ptr(), "abcdefdef");

    CharString shared = t;
    // Now the source lies in a buffer that t must leave: t gets its own copy with "def" added,
    // while the other owner keeps the old text.
    t.append(t.ptr() + 6);
    EXPECT_STREQ(t.ptr(), "abcdefdefdef");
    EXPECT_STREQ(shared.ptr(), "abcdefdef");
    t = shared;
    t.set(t.ptr() + 6);
    EXPECT_STREQ(t.ptr(), "def");
    EXPECT_STREQ(shared.ptr(), "abcdefdef");
}

TEST(CharString, FreeingAStringTableReleasesEveryString) {
    CharString kept("kept");
    QUtils::Table<CharString> strings(30);
    // Each string is constructed in the slot that append() returns, so the table's copy of kept
    // holds a counted reference.
    new (strings.append()) CharString(kept);
    new (strings.append()) CharString("own");
    new (strings.append()) CharString();
    EXPECT_EQ(refCount(kept), 2);
    // Releasing the table's memory alone would leave the count at 2; each string has to be
    // destroyed as well.
    QUtils::freeStringTable(strings);
    EXPECT_EQ(refCount(kept), 1);
    EXPECT_EQ(strings.count(), 0);
    EXPECT_EQ(strings.capacity(), 0);
    EXPECT_EQ(strings.data(), nullptr);
}

}  // namespace
