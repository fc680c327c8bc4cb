/*
 * Checks how a plug-in object keeps its list of interfaces: lookup by id, adding, removing, and
 * the release of owned entries when the object is destroyed. The stub interfaces log their tag in
 * one shared vector when released, so each test that reads the log clears it first and destroys
 * the object in an inner scope before comparing. The last tests cover the default release of an
 * interface and the storage of a plug-in's name.
 */
#include "framework/plugin/PluginBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> releaseOrder;

struct TestInterface : PluginInterface {
    TestInterface(InterfaceID id, int tag, PluginBase* owner = nullptr) : id(id), tag(tag), owner(owner) {}
    InterfaceID getInterfaceID() const override { return id; }
    PluginBase* getPlugin() override { return owner; }
    void release() override { releaseOrder.push_back(tag); }
    InterfaceID id;
    int tag;
    PluginBase* owner;
};

struct CountingOwner : PluginBase {
    void releaseInterface(PluginInterface*) override { ++released; }
    int released = 0;
};

TEST(PluginBase, EmptyListFindsNothing) {
    PluginBase object;
    EXPECT_EQ(object.getInterface(InterfaceIDs::QuilPlugin), nullptr);
    EXPECT_EQ(PluginBase::getInterface(nullptr, InterfaceIDs::QuilPlugin), nullptr);
}

TEST(PluginBase, LookupComparesBothWords) {
    PluginBase object;
    TestInterface plain(InterfaceIDs::QuilPlugin, 1), wide(0xBAD7832AA901ull, 2);
    object.addInterface(&plain, 0);
    object.addInterface(&wide, 0);
    // This id has the same low 32 bits as plain's, so a lookup that ignored the high word would
    // wrongly return plain.
    EXPECT_EQ(object.getInterface((1ull << 32) | InterfaceIDs::QuilPlugin), nullptr);
    EXPECT_EQ(object.getInterface(0xBAD7832AA901ull), &wide);
    EXPECT_EQ(object.getInterface(InterfaceIDs::QuilPlugin), &plain);
}

TEST(PluginBase, NewestOfTwoSameIdInterfacesIsFound) {
    PluginBase object;
    TestInterface first(7, 1), second(7, 2);
    object.addInterface(&first, 0);
    object.addInterface(&second, 0);
    EXPECT_EQ(object.getInterface(7), &second);
}

TEST(PluginBase, RemovalNeverReleases) {
    releaseOrder.clear();
    // Declared outside the inner scope so that both outlive the object, whose destructor may call
    // release() on what it still lists.
    TestInterface owned(7, 1), stranger(8, 2);
    {
        PluginBase object;
        object.addInterface(&owned, 1);
        EXPECT_EQ(object.removeInterface(&stranger), 0);
        EXPECT_EQ(object.removeInterface(&owned), 1);
        EXPECT_EQ(object.getInterface(7), nullptr);
        EXPECT_EQ(object.removeInterface(&owned), 0);
    }
    EXPECT_TRUE(releaseOrder.empty());
}

TEST(PluginBase, OwnedInterfacesReleasedInOrderOfAddition) {
    releaseOrder.clear();
    TestInterface a(1, 1), b(2, 2), notOwned(3, 3), c(4, 4);
    {
        PluginBase object;
        object.addInterface(&a, 1);
        object.addInterface(&b, 1);
        object.addInterface(&notOwned, 0);
        // A null entry must be skipped even when flagged as owned: the expected order has no trace
        // of it.
        object.addInterface(nullptr, 1);
        object.addInterface(&c, 1);
    }
    EXPECT_EQ(releaseOrder, (std::vector<int>{1, 2, 4}));
}

TEST(PluginBase, LongListIsDestroyedWithoutDeepRecursion) {
    releaseOrder.clear();
    TestInterface iface(1, 1);
    {
        PluginBase object;
        // With a million entries, a destructor that recursed once per entry would run out of
        // stack.
        for (int i = 0; i < 1000000; ++i)
            object.addInterface(&iface, 0);
    }
    EXPECT_TRUE(releaseOrder.empty());
}

TEST(PluginInterface, ReleaseGoesToTheOwnerOnly) {
    // Leaves release() as inherited, so the base version runs: it hands the interface to its
    // owner, and does nothing when the owner is null.
    struct Plain : PluginInterface {
        explicit Plain(PluginBase* owner) : owner(owner) {}
        InterfaceID getInterfaceID() const override { return 5; }
        PluginBase* getPlugin() override { return owner; }
        PluginBase* owner;
    };
    CountingOwner owner;
    Plain owned(&owner), orphan(nullptr);
    owned.release();
    orphan.release();
    EXPECT_EQ(owner.released, 1);
}

TEST(Plugin, NameIsCopiedAndReplaced) {
    Plugin plugin;
    EXPECT_EQ(plugin.getPluginName(), nullptr);
    EXPECT_EQ(plugin.getPluginDesc(), nullptr);
    char name[] = "first";
    plugin.setPluginName(name);
    name[0] = 'X';
    EXPECT_STREQ(plugin.getPluginName(), "first");
    plugin.setPluginName("second");
    EXPECT_STREQ(plugin.getPluginName(), "second");
}

}  // namespace
