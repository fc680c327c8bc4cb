// Helper nodes around a render: the scene walk, the nodes' set-up and their removal.
#include "HairPluginTest.h"

namespace hairtest {
namespace {

// Sets up a scene whose four nodes are all walked but yield three helpers: one for the modifier on
// first and two for those on second. The other modifiers and nodes are there to be skipped, each
// for a different reason.
class HairHelperNodes : public HairPluginTest {
protected:
    // root
    //   first (hair object; hair modifier: per hair, material override)
    //     plain (another object carrying a hair modifier)
    //       second (hair object; hair modifiers: without block, other, without context,
    //               with override on but no material)
    //   bare (hair object without modifier stack)
    // helperSetting: parameter 9 of the hair settings; -1 leaves them out.
    void buildScene(int helperSetting = 3) {
        maxstandin::setRenderer(true, true, rendererInterface);
        if (helperSetting >= 0)
            addHairSettings(helperSetting, 5);
        first = hairNode("first", nullptr);
        IParamBlock2* block = maxstandin::newParamBlock();
        // The expectations below show how these reach the library: 73 becomes the per-hair flag,
        // 71 switches the material override on and 72 supplies its material.
        block->setInt(73, 1);
        block->setInt(71, 1);
        material = maxstandin::newMtl();
        block->setMtl(72, material);
        addModifier(first, hairModifierClass, block);

        INode* plain = maxstandin::newNode("plain", first);
        // The object's class is not the hair class, so the hair modifier on this node gives no
        // helper. The walk must still go on to its child, second.
        plain->worldObject = maxstandin::newObject(Class_ID(1, 2));
        plain->derived = maxstandin::newDerivedObject();
        addModifier(plain, hairModifierClass, nullptr);

        second = hairNode("second", plain);
        addModifier(second, hairModifierClass, nullptr);
        addModifier(second, Class_ID(7, 7), nullptr);
        // The null second argument leaves this modifier without a context, so it is passed over
        // although its class matches.
        second->derived->addModifier(maxstandin::newModifier(hairModifierClass), nullptr);
        IParamBlock2* noMaterial = maxstandin::newParamBlock();
        noMaterial->setInt(73, 0);
        // The override is switched on but parameter 72 stays unset. The helper must then report
        // override 0 and a null material.
        noMaterial->setInt(71, 1);
        addModifier(second, hairModifierClass, noMaterial);

        INode* bare = maxstandin::newNode("bare");
        // No derived object is set, so a hair object can reach the walk with no modifier stack to
        // look through.
        bare->worldObject = maxstandin::newObject(hairObjectClass);
    }

    // Lists the nodes the plugin created through the host, not those built by the scene set-up. It
    // becomes empty again once they are deleted.
    static std::vector<INode*> helpers() { return maxstandin::createdNodes(); }

    INode* first = nullptr;
    INode* second = nullptr;
    Mtl* material = nullptr;
};

// The callbacks are tied to the library's lifetime. One left registered after unloading would send
// the host into code that is no longer mapped, so both counts must drop to 0 and return to 1 after
// the reload.
TEST_F(HairHelperNodes, RegistersWhileTheLibraryIsLoaded) {
    EXPECT_EQ(maxstandin::registrationCount(NOTIFY_PRE_RENDER), 1);
    EXPECT_EQ(maxstandin::registrationCount(NOTIFY_POST_RENDER), 1);
    maxstandin::startDebugCapture();
    unloadPlugin();
    EXPECT_EQ(maxstandin::registrationCount(NOTIFY_PRE_RENDER), 0);
    EXPECT_EQ(maxstandin::registrationCount(NOTIFY_POST_RENDER), 0);
    loadPlugin();
    EXPECT_EQ(maxstandin::stopDebugCapture(), "HairQuRenderNotify -- unregister\nHairQuRenderNotify -- register\n");
    EXPECT_EQ(maxstandin::registrationCount(NOTIFY_PRE_RENDER), 1);
}

TEST_F(HairHelperNodes, OneHelperPerHairModifierInWalkOrder) {
    buildScene();
    RenderParameters render;
    // A time other than 0 lets the test tell apart what uses the frame time (evaluating the nodes)
    // from what is fixed at time 0 (the parameters and the helper transform).
    render.frameTime = 4800;
    maxstandin::startDebugCapture();
    maxstandin::broadcast(NOTIFY_PRE_RENDER, &render);
    EXPECT_EQ(maxstandin::stopDebugCapture(),
              "HairQuRenderNotify::PreRender\nHairQuPrims2012.dll\nHairQuPrims.dll - OK\n");
    EXPECT_EQ(maxstandin::libraryLoads(), 1);
    // The walk goes depth first: first, its child plain, plain's child second, then bare. Each
    // node is evaluated once at 4800, including the two that give no helper.
    EXPECT_EQ(logLines({"INode::EvalWorldState"}),
              (std::vector<std::string>{"INode::EvalWorldState first 4800", "INode::EvalWorldState plain 4800",
                                        "INode::EvalWorldState second 4800", "INode::EvalWorldState bare 4800"}));

    struct Expected {
        INode* carrier;
        bool perHair;
        int materialOverride;
        Mtl* mtl;
    };
    // The second node appears twice, once for the modifier without a block, which falls back to no
    // per-hair data and no override, and once for the block with a missing material.
    const Expected expected[] = {{first, true, 1, material}, {second, false, 0, nullptr}, {second, false, 0, nullptr}};
    const std::vector<INode*> made = helpers();
    // An assertion rather than an expectation, because the loop below indexes the list up to 2.
    ASSERT_EQ(made.size(), 3u);
    QUtils::QuilCore core;
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        INode* helper = made[size_t(j)];
        ASSERT_NE(helper->object, nullptr);
        EXPECT_EQ(helper->object->ClassID(), hairQuObjectClass);
        EXPECT_EQ(helper->object->GetReference(0), expected[j].carrier);
        EXPECT_EQ(helper->copiedFrom, expected[j].carrier);
        EXPECT_TRUE(helper->transformSet);
        EXPECT_TRUE(helper->transform.IsIdentity());
        // The identity transform is set at time 0, although the render was announced for 4800.
        EXPECT_EQ(helper->transformTime, 0);
        EXPECT_EQ(helper->mtl, expected[j].mtl);
        EXPECT_EQ(helper->settings.setting, 0);
        EXPECT_EQ(helper->appliedSetting, std::make_pair(0, 0));

        QUtils::QuRenderObject* render = renderObject(helper->object);
        // The hair record is not readable from the helper itself. Making an instance passes it to
        // the test library, whose last-seen values can then be compared: helper 0 must report
        // index 0, helper 2 index 2.
        QUtils::QuRenderInstance* instance = render->newRenderInstance(helper, &core, j);
        EXPECT_EQ(prim->lastHairIndex, j);
        EXPECT_EQ(prim->lastPerHair, expected[j].perHair);
        EXPECT_EQ(prim->lastMaterialOverride, expected[j].materialOverride);
        render->deleteRenderInstance(instance);
    }
    // Parameters are read at time 0.
    for (const std::string& read : logLines({"IParamBlock2::"}))
        EXPECT_EQ(read.substr(read.size() - 2), " 0") << read;
}

// Creating and deleting helpers must leave nothing for the user to undo. While the recorder is
// holding, each single operation gets its own Suspend and Resume; while it is not, neither may be
// called, as there is nothing to suspend.
TEST_F(HairHelperNodes, UndoRecorderSuspendedAroundEachNode) {
    for (bool holding : {true, false}) {
        SCOPED_TRACE(holding);
        freshScene();
        buildScene();
        maxstandin::setHolding(holding);
        // The traced total adds up the results of DeleteNode rather than counting calls: three
        // nodes at 2 each give the 6 expected below.
        maxstandin::setDeleteNodeResult(2);
        maxstandin::broadcast(NOTIFY_PRE_RENDER, nullptr);
        maxstandin::startDebugCapture();
        maxstandin::broadcast(NOTIFY_POST_RENDER, nullptr);
        EXPECT_EQ(maxstandin::stopDebugCapture(), "HairQuRenderNotify::PostRender\nHelper Nodes deleted: 6\n");
        EXPECT_TRUE(helpers().empty());
        std::vector<std::string> expected;
        for (const char* step : {"Interface::CreateObjectNode", "Interface::DeleteNode HairQuObject 1 0"}) {
            // Builds the expected log for three creations followed by three deletions. With the
            // recorder holding that is 6 steps of 3 entries, 18 in all; otherwise just the 6
            // steps.
            for (int n = 0; n < 3; ++n) {
                if (holding)
                    expected.push_back("Hold::Suspend");
                expected.push_back(step);
                if (holding)
                    expected.push_back("Hold::Resume");
            }
        }
        EXPECT_EQ(logLines({"Hold::", "Interface::CreateObjectNode", "Interface::DeleteNode"}), expected);
        // Pre-render bound the primitives library, and post-render lets it go once the helpers are
        // deleted.
        EXPECT_EQ(maxstandin::libraryFrees(), 1);
    }
}

TEST_F(HairHelperNodes, NothingWithoutRendererOrSetting) {
    struct Case {
        const char* name;
        bool renderer;
        bool answers;
        int setting;  // -1: no settings object
    };
    // Each row breaks one condition for making helpers. The scene itself has hair in all four, and
    // setting 3 is the value that works in the other tests, so an empty result comes from the
    // broken condition alone.
    const Case cases[] = {{"no renderer", false, false, 3},
                          {"other renderer", true, false, 3},
                          {"no settings", true, true, -1},
                          {"setting 2", true, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshScene();
        buildScene(c.setting);
        // Must follow buildScene, which installs an answering renderer and would otherwise
        // overwrite the case's choice.
        maxstandin::setRenderer(c.renderer, c.answers, rendererInterface);
        maxstandin::startDebugCapture();
        maxstandin::broadcast(NOTIFY_PRE_RENDER, nullptr);
        EXPECT_EQ(maxstandin::stopDebugCapture(), "HairQuRenderNotify::PreRender\n");
        EXPECT_TRUE(helpers().empty());
        // The conditions are tested before the library is bound, so a render that needs no helpers
        // does not load it.
        EXPECT_EQ(maxstandin::libraryLoads(), 0);
    }
}

TEST_F(HairHelperNodes, EmptyListDeletesNothingAndKeepsTheBinding) {
    maxstandin::setRenderer(true, true, rendererInterface);
    QUtils::QuilCore core;
    QUtils::QuRenderObject* render = renderObject(newHairObject());
    // Binds the library through a direct instance, without any pre-render and so without helpers
    // in the list.
    render->deleteRenderInstance(render->newRenderInstance(nullptr, &core, 0));
    maxstandin::startDebugCapture();
    maxstandin::broadcast(NOTIFY_POST_RENDER, nullptr);
    EXPECT_EQ(maxstandin::stopDebugCapture(), "HairQuRenderNotify::PostRender\nHelper Nodes deleted: 0\n");
    // Unbinding depends on helpers having been deleted. With an empty list the library stays
    // loaded for the next use.
    EXPECT_EQ(maxstandin::libraryFrees(), 0);
}

// Helper nodes never stay in the user's scene, even when the renderer changed during the render.
TEST_F(HairHelperNodes, DeletedWhateverRendererFinishes) {
    buildScene();
    maxstandin::broadcast(NOTIFY_PRE_RENDER, nullptr);
    ASSERT_EQ(helpers().size(), 3u);
    // The current renderer stops answering between the two notifications. If post-render repeated
    // the renderer check made by pre-render, the three helpers would stay behind.
    maxstandin::setRenderer(true, false);
    maxstandin::startDebugCapture();
    maxstandin::broadcast(NOTIFY_POST_RENDER, nullptr);
    EXPECT_EQ(maxstandin::stopDebugCapture(), "HairQuRenderNotify::PostRender\nHelper Nodes deleted: 3\n");
    EXPECT_TRUE(helpers().empty());
    EXPECT_EQ(maxstandin::libraryFrees(), 1);
}

}  // namespace
}  // namespace hairtest
