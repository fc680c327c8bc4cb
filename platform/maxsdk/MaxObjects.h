// Object hierarchy of the SDK stand-in: animatables, references, parameter blocks, materials,
// modifiers and objects. Stand-in objects record what plug-ins ask of them (see MaxStandIn.h).
#pragma once

#include "platform/maxsdk/MaxTypes.h"

#include <map>
#include <string>

class INode;
class IParamBlock2;
class Mtl;
class ReferenceTarget;
class RemapDir;
class Object;

typedef int RefResult;
typedef int RefMessage;
typedef ULONG PartID;

// Objects the package creates and frees go through its own heap; the stand-in counts them.
class MAXSDK_API MaxHeapOperators {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* block);
};

// What an Interface_ID lookup answers.
class MAXSDK_API BaseInterface : public MaxHeapOperators {
public:
    virtual ~BaseInterface();
};

class MAXSDK_API Animatable : public MaxHeapOperators {
public:
    virtual ~Animatable();
    virtual Class_ID ClassID();
    virtual SClass_ID SuperClassID();
    // Interface lookups by 32-bit number; logged as "Animatable::GetInterface <n>", null.
    virtual void* GetInterface(ULONG id);
    // Logged as "Animatable::ReleaseInterface <n>".
    virtual void ReleaseInterface(ULONG id, void* object);
    // Lookups by Interface_ID: null here.
    virtual BaseInterface* GetInterface(Interface_ID id);
    // The two ways to the parameter blocks; the stand-in answers its scripted block for 0.
    virtual IParamBlock2* GetParamBlock(int index);
    virtual IParamBlock2* GetParamBlockByID(short id);
    virtual const char* SubAnimName(int index);
    virtual void DeleteThis();

    // Stand-in scripting: the block that both parameter-block queries answer for 0.
    void setParamBlock(IParamBlock2* block) { paramBlock = block; }

private:
    IParamBlock2* paramBlock = nullptr;
};

class MAXSDK_API ReferenceMaker : public Animatable {
public:
    virtual int NumRefs();
    virtual ReferenceTarget* GetReference(int index);
    virtual void SetReference(int index, ReferenceTarget* target);
    virtual RefResult NotifyRefChanged(const Interval& changed, ReferenceTarget* target, PartID& part,
                                       RefMessage message);
    // Logged as "ReferenceMaker::ReplaceReference <index>"; then SetReference.
    RefResult ReplaceReference(int index, ReferenceTarget* target, BOOL deleteOld = TRUE);
};

class MAXSDK_API ReferenceTarget : public ReferenceMaker {};

// Integer and material parameters by ID; every read is logged as
// "IParamBlock2::GetInt <id> <t>" or "IParamBlock2::GetMtl <id> <t>". Unset IDs read 0 / null.
class MAXSDK_API IParamBlock2 : public MaxHeapOperators {
public:
    int GetInt(int id, TimeValue t);
    Mtl* GetMtl(int id, TimeValue t);

    void setInt(int id, int value) { ints[id] = value; }
    void setMtl(int id, Mtl* value) { mtls[id] = value; }

private:
    std::map<int, int> ints;
    std::map<int, Mtl*> mtls;
};

class MAXSDK_API Mtl : public ReferenceTarget {};

class MAXSDK_API ModContext : public MaxHeapOperators {};

// A modifier of the class it is scripted with.
class MAXSDK_API Modifier : public ReferenceTarget {
public:
    explicit Modifier(Class_ID id) : classId(id) {}
    Class_ID ClassID() override { return classId; }

private:
    Class_ID classId;
};

struct MAXSDK_API ObjectState {
    Object* obj = nullptr;
    ObjectState() = default;
    explicit ObjectState(Object* object) : obj(object) {}
};

class MAXSDK_API Object : public ReferenceTarget {
public:
    // Logged as "Object::GetInterface <n>"; then Animatable's answer.
    void* GetInterface(ULONG id) override;
    using Animatable::GetInterface;

    // Left to every object class.
    virtual ObjectState Eval(TimeValue t) = 0;
    RefResult NotifyRefChanged(const Interval& changed, ReferenceTarget* target, PartID& part,
                               RefMessage message) override = 0;
    // What the package uses to create the object interactively.
    virtual void* CreationCallback() = 0;

    virtual Interval ObjectValidity(TimeValue t);
    virtual int CanConvertToType(Class_ID type);
    virtual Object* ConvertToType(TimeValue t, Class_ID type);
    virtual ReferenceTarget* Clone(RemapDir& remap);
    virtual void GetClassName(std::string& name);
    // The name a new node of the object gets.
    virtual const char* DefaultNodeName();
    virtual void GetWorldBoundBox(TimeValue t, INode* node, Box3& box);
    virtual void GetLocalBoundBox(TimeValue t, INode* node, Box3& box);
    virtual void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL useSelection);
};

class MAXSDK_API GeomObject : public Object {
public:
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
};
