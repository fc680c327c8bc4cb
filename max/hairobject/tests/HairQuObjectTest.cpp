// The library's exports, string table, descriptor and the hair object's package operations.
#include "HairPluginTest.h"

#include <climits>

namespace hairtest {
namespace {

using HairQuObj2012 = HairPluginTest;

// Asks the loaded library for internal names and expects no symbol for them, then calls the
// exports through the fixture's pointers. A helper that loses its hidden visibility makes the
// first loop fail and prints its name.
TEST_F(HairQuObj2012, ExportsItsFourNamesAndOneDescriptor) {
    for (const char* hidden : {"DllMain", "getLibDesc", "loadResourceString", "bindHairPrims", "ExportDRA"})
        EXPECT_EQ(QUtils::os::findSymbol(plugin, hidden), nullptr) << hidden;
    EXPECT_EQ(exports.libVersion(), 0x36B02600u);
    EXPECT_EQ(exports.libNumberClasses(), 1);
    // The class count is 1, so 0 is the one valid index. The index just past the end and a
    // negative one must both give null, which means the export checks both bounds.
    EXPECT_EQ(exports.libClassDesc(1), nullptr);
    EXPECT_EQ(exports.libClassDesc(-1), nullptr);
    ASSERT_NE(desc, nullptr);
    // A repeated call must return the pointer the fixture already holds: the descriptor is one
    // shared object, not one built per call.
    EXPECT_EQ(exports.libClassDesc(0), desc);

    EXPECT_EQ(desc->IsPublic(), 0);
    EXPECT_STREQ(desc->ClassName(), "HairQuObject");
    EXPECT_EQ(desc->SuperClassID(), 16u);
    EXPECT_EQ(desc->ClassID(), hairQuObjectClass);
    EXPECT_STREQ(desc->Category(), "");
    EXPECT_STREQ(desc->InternalName(), "HairQuObject");
    EXPECT_NE(desc->HInstance(), nullptr);
    EXPECT_EQ(desc->NumParamBlockDescs(), 0);  // left to the base descriptor
}

// Creates through the descriptor and destroys through DeleteThis, comparing against a count taken
// at the start, so objects already on the heap do not disturb the result. The count goes before,
// before + 1, before for either loading flag.
TEST_F(HairQuObj2012, CreatesObjectsOnThePackageHeap) {
    const int before = maxstandin::heapObjectsAlive();
    for (BOOL loading : {FALSE, TRUE}) {
        Object* object = static_cast<Object*>(desc->Create(loading));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->ClassID(), hairQuObjectClass);
        EXPECT_EQ(object->SuperClassID(), 16u);
        EXPECT_EQ(maxstandin::heapObjectsAlive(), before + 1);
        object->DeleteThis();
        EXPECT_EQ(maxstandin::heapObjectsAlive(), before);
    }
}

// The text is returned in one of four buffers used in turn. The first four calls move on to other
// buffers and the fifth lands on the first one's address again, so a caller that holds on to a
// result has to copy it before four more calls are made.
TEST_F(HairQuObj2012, StringsNeedTheAttachedModuleAndRotateFourBuffers) {
    const char* first = exports.libDescription();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "Hair for Quil");
    const char* second = exports.libDescription();
    const char* third = exports.libDescription();
    const char* fourth = exports.libDescription();
    const char* fifth = exports.libDescription();
    EXPECT_NE(second, first);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_NE(fourth, third);
    EXPECT_NE(fourth, first);
    EXPECT_EQ(fifth, first);

    // A fresh load knows no module instance until the loader attaches it.
    maxstandin::reset();
    unloadPlugin();
    // With false the module is loaded but not attached. The string table and HInstance depend on
    // that attachment, so they answer null here, and attachModules below makes the same export
    // work without another load.
    loadPlugin(false);
    EXPECT_EQ(exports.libDescription(), nullptr);
    EXPECT_EQ(desc->ClassName(), nullptr);
    EXPECT_EQ(desc->HInstance(), nullptr);
    maxstandin::attachModules();
    EXPECT_STREQ(exports.libDescription(), "Hair for Quil");
}

TEST_F(HairQuObj2012, AnswersThePackageOperations) {
    Object* object = newHairObject();
    QUtils::QuRenderObject* render = renderObject(object);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render, dynamic_cast<QUtils::QuRenderObject*>(object));
    // The render interface is a second base of the hair object and sits at a different address.
    // Code that needs it has to go through GetInterface or a real cast; reinterpreting the Object
    // pointer would use the wrong subobject.
    EXPECT_NE(static_cast<void*>(render), static_cast<void*>(object));
    EXPECT_EQ(object->GetInterface(0x20122003u), nullptr);
    object->ReleaseInterface(renderObjectInterface, render);
    // An id the hair object does not handle goes to the base class. Releasing its own render
    // interface, one line up, ends in the object itself, which is why the expected log shows a
    // release for 7 alone.
    object->ReleaseInterface(7, nullptr);
    EXPECT_EQ(maxstandin::callLog(),
              (std::vector<std::string>{"Object::GetInterface " + std::to_string(0x20122003u),
                                        "Animatable::GetInterface " + std::to_string(0x20122003u),
                                        "Animatable::ReleaseInterface 7"}));

    INode* carrier = maxstandin::newNode("carrier");
    EXPECT_EQ(object->NumRefs(), 1);
    EXPECT_EQ(object->GetReference(0), nullptr);
    // There is one reference slot, index 0. A write to index 1 is dropped without touching slot 0,
    // and reading index 1 gives null.
    object->SetReference(1, carrier);
    EXPECT_EQ(object->GetReference(0), nullptr);
    EXPECT_EQ(object->GetReference(1), nullptr);
    // Filling slot 0 makes the carrier readable through GetReference(0), which is how the
    // helper-node tests find the node a hair object belongs to.
    object->ReplaceReference(0, carrier);
    EXPECT_EQ(object->GetReference(0), carrier);

    std::string name;
    object->GetClassName(name);
    EXPECT_EQ(name, "HairQuObject");
    EXPECT_STREQ(object->DefaultNodeName(), "HairQuObject");
    EXPECT_STREQ(object->SubAnimName(0), "");
    EXPECT_EQ(object->Eval(160).obj, object);
    PartID part = 0;
    EXPECT_EQ(object->NotifyRefChanged(Interval(), carrier, part, 1), 3);
    EXPECT_EQ(object->CreationCallback(), nullptr);
    // Both ends at INT_MIN form an interval that does not contain time 0, the time asked about, so
    // the answer cannot be taken as valid for it.
    const Interval validity = object->ObjectValidity(0);
    EXPECT_EQ(validity.start, INT_MIN);
    EXPECT_EQ(validity.end, INT_MIN);
    EXPECT_EQ(object->CanConvertToType(hairObjectClass), 0);
    EXPECT_EQ(object->ConvertToType(0, hairObjectClass), nullptr);
}

TEST_F(HairQuObj2012, TracesEveryEntryAndLeavesBoxesAsGiven) {
    Object* object = newHairObject();
    QUtils::QuRenderObject* render = renderObject(object);
    INode* node = maxstandin::newNode("helper");
    QUtils::QuilCore core;
    Box3 box;
    box.pmin = {1.0f, 2.0f, 3.0f};
    box.pmax = {4.0f, 5.0f, 6.0f};
    Matrix3 tm;

    // Capture starts after renderObject has fetched the interface, so the single GetInterface line
    // in the expected text comes from the explicit call below.
    maxstandin::startDebugCapture();
    object->GetInterface(renderObjectInterface);
    object->GetWorldBoundBox(0, node, box);
    object->GetLocalBoundBox(0, node, box);
    object->GetDeformBBox(0, box, &tm, TRUE);
    ObjectState state(object);
    EXPECT_EQ(render->init(state, node, &core), 1);
    render->renderBegin(0, &core);
    render->renderEnd(0);
    // A null instance is accepted, and both the entry line and the deleted message are still
    // written.
    render->deleteRenderInstance(nullptr);
    render->frameEnd(0);
    // update leaves no trace line, so the expected text ends with frameEnd.
    render->update();
    EXPECT_EQ(maxstandin::stopDebugCapture(),
              "HairQuObject::GetInterface\n"
              "HairQuObject::GetWorldBoundBox\n"
              "HairQuObject::GetLocalBoundBox\n"
              "HairQuObject::GetDeformBBox\n"
              "HairQuObject::init\n"
              "HairQuObject::renderBegin\n"
              "HairQuObject::renderEnd\n"
              "HairQuObject::deleteRenderInstance\n"
              "[HairQuObject::deleteRenderInstance] Render instance deleted.\n"
              "HairQuObject::frameEnd\n");
    // The three bounding-box calls were given a filled box. One component of each corner is
    // sampled to show that they neither reset nor enlarge it.
    EXPECT_EQ(box.pmin.x, 1.0f);
    EXPECT_EQ(box.pmax.z, 6.0f);
    EXPECT_EQ(render->initCalls, 1);
    // init keeps the pointers it was given rather than copies, so the state, node and core must
    // outlive any later use through the render object.
    EXPECT_EQ(render->initState, &state);
    EXPECT_EQ(render->initNode, node);
    EXPECT_EQ(render->initCore, &core);
}

}  // namespace
}  // namespace hairtest
