// List readers: whole lists are shared with the parameter, lists without a whole-list form are
// copied element by element, missing and empty lists give count 0.
#include <gtest/gtest.h>

#include "geometry/hair/ListReaders.h"
#include "qutils/ParamValue.h"

using namespace QUtils;

TEST(ListReaders, WholeListsAreSharedNotCopied) {
    QuilParamValue ints("ints"), floats("floats"), vectors("vectors"), colors("colors");
    ints.setValue(ParamItem::intList({3, 2}));
    floats.setValue(ParamItem::floatList({0.5f}));
    vectors.setValue(ParamItem::vectorList({Vector(1, 2, 3)}));
    colors.setValue(ParamItem::colorList({Color(0.1f, 0.2f, 0.3f), Color(1, 1, 1)}));

    RefArray<int> a, b;
    // Each read takes its own handle on the same data, so the two data pointers compared below
    // must be equal.
    readIntArrayParam(a, &ints, 0.0);
    readIntArrayParam(b, &ints, 0.0);
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.owner->refCount, 3);  // both handles and the parameter's own
    EXPECT_EQ(a[0], 3);

    RefArray<float> f;
    readFloatArrayParam(f, &floats, 0.0);
    EXPECT_EQ(f.count, 1);
    // One handle and the parameter's own reference make 2; a copied list would be owned by f alone
    // and give 1.
    EXPECT_EQ(f.owner->refCount, 2);
    RefArray<Vector> v;
    readVectorArrayParam(v, &vectors, 0.0);
    EXPECT_EQ(v[0], Vector(1, 2, 3));
    EXPECT_EQ(v.owner->refCount, 2);
    RefArray<Color> c, c2;
    readColorArrayParam(c, &colors, 0.0);
    readColorArrayParam(c2, &colors, 0.0);
    EXPECT_EQ(c.data, c2.data);
    EXPECT_EQ(c.owner->refCount, 3);
    EXPECT_EQ(c[0], Color(0.1f, 0.2f, 0.3f));
}

TEST(ListReaders, ListsWithoutWholeFormAreReadElementByElement) {
    QuilParamValue ints("ints"), colors("colors");
    // An int list may hold float items: 5.0f is converted while reading and comes out as the int 5
    // in a[1].
    ints.setValue(ParamItem::list({ParamItem::fromInt(4), ParamItem::fromFloat(5.0f), ParamItem::fromInt(6)}));
    colors.setValue(ParamItem::list({ParamItem::fromColor(Color(0.25f, 0.5f, 1.0f))}));
    RefArray<int> a, b;
    readIntArrayParam(a, &ints, 0.0);
    readIntArrayParam(b, &ints, 0.0);
    ASSERT_EQ(a.count, 3);
    EXPECT_EQ(a[0], 4);
    EXPECT_EQ(a[1], 5);
    EXPECT_EQ(a[2], 6);
    EXPECT_NE(a.data, b.data);  // a copy each
    // The handle is the sole owner of its copy, so the count is 1, where a shared list has at
    // least 2.
    EXPECT_EQ(a.owner->refCount, 1);
    RefArray<Color> c;
    readColorArrayParam(c, &colors, 0.0);
    ASSERT_EQ(c.count, 1);
    EXPECT_EQ(c[0], Color(0.25f, 0.5f, 1.0f));
}

TEST(ListReaders, MissingAndEmptyListsGiveCountZero) {
    RefArray<float> f;
    // A null parameter is accepted and leaves the array with no data, so callers need not test for
    // it first.
    readFloatArrayParam(f, nullptr, 0.0);
    EXPECT_EQ(f.count, 0);
    EXPECT_EQ(f.data, nullptr);

    QuilParamValue unset("unset"), empty("empty");
    empty.setValue(ParamItem::vectorList({}));
    RefArray<Vector> v;
    // The same array is read twice, first from a parameter that was never set and then from one
    // set to a list without elements; both must end at count 0.
    readVectorArrayParam(v, &unset, 0.0);
    EXPECT_EQ(v.count, 0);
    readVectorArrayParam(v, &empty, 0.0);
    EXPECT_EQ(v.count, 0);
    RefArray<int> i;
    readIntArrayParam(i, &unset, 0.0);
    EXPECT_EQ(i.count, 0);
}

TEST(ListReaders, KeyedListsAreReadAtTheirTime) {
    QuilParamValue colors("colors");
    colors.setKey(0.0, ParamItem::colorList({Color(0, 0, 0)}));
    colors.setKey(1.0, ParamItem::colorList({Color(1, 0.5f, 0)}));
    RefArray<Color> c;
    readColorArrayParam(c, &colors, 0.5);
    ASSERT_EQ(c.count, 1);
    // Time 0.5 is halfway between the keys, so each component is the mean of both: red (0 + 1) / 2
    // = 0.5, green (0 + 0.5) / 2 = 0.25.
    EXPECT_EQ(c[0], Color(0.5f, 0.25f, 0));
}
