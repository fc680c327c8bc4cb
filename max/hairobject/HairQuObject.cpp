/*
 * Presents one hair of the scene to the renderer as a render object. setHair stores which hair it
 * is and how it is shaded, and newRenderInstance passes that on to the hair-primitives library,
 * which builds the actual instance. Before that, frameBegin must have had the hair data exported;
 * frameEnd clears the mark so that the next frame exports again. The object has no geometry of its
 * own to evaluate or convert.
 */
#include "max/hairobject/HairQuObject.h"

#include "max/hairobject/HairDataExport.h"
#include "max/hairobject/HairIds.h"
#include "max/hairobject/HairPrimsBinding.h"
#include "max/hairobject/ResourceStrings.h"
#include "platform/maxsdk/MaxCore.h"

#include <climits>

namespace {
// The smallest time value: the object is never valid on its own.
constexpr TimeValue neverValid = INT_MIN;
constexpr RefResult refSucceed = 3;
}  // namespace

HairQuObject::HairQuObject() = default;
HairQuObject::~HairQuObject() = default;

void HairQuObject::setHair(int index, bool perHair, bool overrideMaterial) {
    hairIndex = index;
    perHairFlag = perHair;
    // Kept as 1 or 0 because the library's entry points take an int.
    materialOverride = overrideMaterial ? 1 : 0;
}

Class_ID HairQuObject::ClassID() { return HAIR_QU_OBJECT_CLASS_ID; }
void HairQuObject::GetClassName(std::string& name) { name = "HairQuObject"; }
const char* HairQuObject::DefaultNodeName() { return "HairQuObject"; }
const char* HairQuObject::SubAnimName(int) { return ""; }

void* HairQuObject::GetInterface(ULONG id) {
    DebugPrint("HairQuObject::GetInterface\n");
    // The cast comes before the conversion to void*: the base part may lie at another address than
    // the object, and the caller can only cast back to exactly this type.
    if (id == QU_RENDER_OBJECT_INTERFACE)
        return static_cast<QUtils::QuRenderObject*>(this);
    return Object::GetInterface(id);
}

void HairQuObject::ReleaseInterface(ULONG id, void* object) {
    // The render object is this object itself, so there is nothing to release.
    if (id != QU_RENDER_OBJECT_INTERFACE)
        Animatable::ReleaseInterface(id, object);
}

int HairQuObject::NumRefs() { return 1; }
ReferenceTarget* HairQuObject::GetReference(int index) { return index == 0 ? sourceNode : nullptr; }
void HairQuObject::SetReference(int index, ReferenceTarget* target) {
    if (index == 0)
        sourceNode = target;
}

// The hair's extent is the hair-primitives library's business: the boxes stay as given.
void HairQuObject::GetWorldBoundBox(TimeValue, INode*, Box3&) { DebugPrint("HairQuObject::GetWorldBoundBox\n"); }
void HairQuObject::GetLocalBoundBox(TimeValue, INode*, Box3&) { DebugPrint("HairQuObject::GetLocalBoundBox\n"); }
void HairQuObject::GetDeformBBox(TimeValue, Box3&, Matrix3*, BOOL) { DebugPrint("HairQuObject::GetDeformBBox\n"); }

ObjectState HairQuObject::Eval(TimeValue) { return ObjectState(this); }
RefResult HairQuObject::NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage) { return refSucceed; }
void* HairQuObject::CreationCallback() { return nullptr; }
Interval HairQuObject::ObjectValidity(TimeValue) { return Interval(neverValid, neverValid); }
int HairQuObject::CanConvertToType(Class_ID) { return 0; }
Object* HairQuObject::ConvertToType(TimeValue, Class_ID) { return nullptr; }
ReferenceTarget* HairQuObject::Clone(RemapDir&) { return nullptr; }
// Requires an object made with new; nothing may touch it afterwards.
void HairQuObject::DeleteThis() { delete this; }

int HairQuObject::init(const ObjectState& os, INode* node, QUtils::QuilCore* core) {
    DebugPrint("HairQuObject::init\n");
    return QuRenderObject::init(os, node, core);
}

QUtils::QuRenderInstance* HairQuObject::newRenderInstance(INode* node, QUtils::QuilCore* core, int renderID) {
    DebugPrint("[HairQuObject::newRenderInstance]\n");
    // A copy, because the library gets a pointer to it: whatever it writes there cannot change the
    // setting for later instances.
    bool perHair = perHairFlag;
    // Without a core the hair counts as static.
    const bool moving = core && core->settings.movingGeometry;
    QUtils::QuRenderInstance* instance = nullptr;
    try {
        // Null when the library cannot be bound. An exception is shown to the user and also ends
        // as null, so it does not reach the renderer.
        instance = moving ? createHairMovingRenderInstanceByID(hairIndex, &perHair, materialOverride)
                          : createHairStaticRenderInstanceByID(hairIndex, &perHair, materialOverride);
    } catch (...) {
        showMessageBox(moving ? IDS_MOVING_INSTANCE_EXCEPTION : IDS_STATIC_INSTANCE_EXCEPTION, IDS_EXCEPTION_CAPTION);
        return nullptr;
    }
    // The instance belongs to the caller until it comes back through deleteRenderInstance.
    if (instance)
        instance->init(this, node, core, renderID);
    return instance;
}

void HairQuObject::deleteRenderInstance(QUtils::QuRenderInstance* instance) {
    DebugPrint("HairQuObject::deleteRenderInstance\n");
    delete instance;
    DebugPrint("[HairQuObject::deleteRenderInstance] Render instance deleted.\n");
}

void HairQuObject::renderBegin(TimeValue, QUtils::QuilCore*) { DebugPrint("HairQuObject::renderBegin\n"); }
void HairQuObject::renderEnd(TimeValue) { DebugPrint("HairQuObject::renderEnd\n"); }

void HairQuObject::frameBegin(TimeValue t, QUtils::QuilCore*) {
    DebugPrint("HairQuObject::frameBegin\n");
    // Every hair object comes here, but after a successful export the others skip it. True means
    // that an export was attempted, not that it succeeded.
    if (exportHairDataOnce(t))
        DebugPrint("HairQuObject --- DRA exported --- \n");
}

void HairQuObject::frameEnd(TimeValue) {
    DebugPrint("HairQuObject::frameEnd\n");
    // The flag is common to all hair objects, so a frameBegin that follows this call exports
    // again.
    clearHairDataExported();
}
