/*
 * Gives the SDK's object classes their neutral default behaviour: lookups answer null or the
 * scripted value, and conversions and bounds do the least possible. Queries that tests want to
 * follow are passed to record before they are answered. Classes derived from MaxHeapOperators
 * share one count of live blocks, raised by its operator new and lowered by its operator delete.
 * Plug-in classes override the virtual methods, so the defaults here show up only where they do
 * not.
 */
#include "platform/maxsdk/MaxClassDesc.h"
#include "platform/maxsdk/MaxNode.h"
#include "platform/maxsdk/StandInState.h"

#include <algorithm>
#include <climits>
#include <new>

using maxstandin::record;

void* MaxHeapOperators::operator new(std::size_t size) {
    void* block = ::operator new(size);
    // Counted after the allocation, so one that throws leaves the count unchanged.
    ++maxstandin::heapAlive;
    return block;
}

void MaxHeapOperators::operator delete(void* block) {
    // Null was never counted, so it must not lower the count.
    if (!block)
        return;
    --maxstandin::heapAlive;
    ::operator delete(block);
}

BaseInterface::~BaseInterface() = default;

Animatable::~Animatable() = default;
Class_ID Animatable::ClassID() { return Class_ID(); }
SClass_ID Animatable::SuperClassID() { return 0; }
void* Animatable::GetInterface(ULONG id) {
    record("Animatable::GetInterface " + std::to_string(id));
    return nullptr;
}
void Animatable::ReleaseInterface(ULONG id, void*) { record("Animatable::ReleaseInterface " + std::to_string(id)); }
// Unlike the lookup by number, this one leaves no log entry.
BaseInterface* Animatable::GetInterface(Interface_ID) { return nullptr; }
IParamBlock2* Animatable::GetParamBlock(int index) { return index == 0 ? paramBlock : nullptr; }
IParamBlock2* Animatable::GetParamBlockByID(short id) { return id == 0 ? paramBlock : nullptr; }
const char* Animatable::SubAnimName(int) { return "SubAnim"; }
// The object must come from new and must not be touched afterwards. The virtual destructor makes
// the delete fit the derived class and go through the counted heap.
void Animatable::DeleteThis() { delete this; }

int ReferenceMaker::NumRefs() { return 0; }
ReferenceTarget* ReferenceMaker::GetReference(int) { return nullptr; }
void ReferenceMaker::SetReference(int, ReferenceTarget*) {}
RefResult ReferenceMaker::NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage) { return 0; }
// The work is left to the virtual SetReference, so a class that does not override it stores
// nothing, yet the answer is still 1. The deleteOld flag is only logged; the old target is not
// freed here.
RefResult ReferenceMaker::ReplaceReference(int index, ReferenceTarget* target, BOOL deleteOld) {
    record("ReferenceMaker::ReplaceReference " + std::to_string(index) + " " + std::to_string(deleteOld));
    SetReference(index, target);
    return 1;
}

int IParamBlock2::GetInt(int id, TimeValue t) {
    record("IParamBlock2::GetInt " + std::to_string(id) + " " + std::to_string(t));
    // Uses find because the index operator would add an entry for every unset ID that is read. The
    // time goes into the log only and does not affect the value.
    auto found = ints.find(id);
    return found == ints.end() ? 0 : found->second;
}

Mtl* IParamBlock2::GetMtl(int id, TimeValue t) {
    record("IParamBlock2::GetMtl " + std::to_string(id) + " " + std::to_string(t));
    auto found = mtls.find(id);
    return found == mtls.end() ? nullptr : found->second;
}

void* Object::GetInterface(ULONG id) {
    record("Object::GetInterface " + std::to_string(id));
    // The qualified call adds a second log entry, so asking for 5 logs "Object::GetInterface 5"
    // and then "Animatable::GetInterface 5".
    return Animatable::GetInterface(id);
}
// Covers the whole range of int times, so the object counts as unchanging.
Interval Object::ObjectValidity(TimeValue) { return Interval(INT_MIN, INT_MAX); }
int Object::CanConvertToType(Class_ID) { return 1; }
// Answers the object itself and not a new one; a caller that frees conversion results has to
// compare pointers first.
Object* Object::ConvertToType(TimeValue, Class_ID) { return this; }
ReferenceTarget* Object::Clone(RemapDir&) { return nullptr; }
void Object::GetClassName(std::string& name) { name = "Object"; }
const char* Object::DefaultNodeName() { return "Object"; }
// Like the two below, overwrites whatever the caller's box held with a default one.
void Object::GetWorldBoundBox(TimeValue, INode*, Box3& box) { box = Box3(); }
void Object::GetLocalBoundBox(TimeValue, INode*, Box3& box) { box = Box3(); }
void Object::GetDeformBBox(TimeValue, Box3& box, Matrix3*, BOOL) { box = Box3(); }

Modifier* IDerivedObject::GetModifier(int index) {
    return index >= 0 && index < NumModifiers() ? modifiers[size_t(index)].first : nullptr;
}
ModContext* IDerivedObject::GetModContext(int index) {
    return index >= 0 && index < NumModifiers() ? modifiers[size_t(index)].second : nullptr;
}

INode* INode::GetChildNode(int index) {
    return index >= 0 && index < NumberOfChildren() ? children[size_t(index)] : nullptr;
}

ObjectState INode::EvalWorldState(TimeValue t, BOOL) {
    record("INode::EvalWorldState " + name + " " + std::to_string(t));
    // The node hands out its scripted pointer, which may be null, and does not evaluate the
    // modifier stack.
    return ObjectState(worldObject);
}

BaseInterface* INode::GetInterface(Interface_ID id) {
    // The answer is a member of the node, so it lives only as long as the node does.
    return answersSettings && id == NODE_SETTINGS_INTERFACE ? &settings : nullptr;
}

void INode::removeChild(INode* child) {
    // Removes every occurrence of the child and keeps the order of the others. The parent link is
    // cleared even if the child was not in the list.
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
    child->parent = nullptr;
}

ClassDesc::~ClassDesc() = default;
const char* ClassDesc::InternalName() { return nullptr; }
HINSTANCE ClassDesc::HInstance() { return nullptr; }
int ClassDesc::NumParamBlockDescs() { return 0; }
