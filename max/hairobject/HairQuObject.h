// The hair object: a geometric object of the package that is at the same time a render object
// of the renderer's plug-in. It stands for one hair record of a scene node and has the
// hair-primitives library create its render instances from the exported hair data.
#pragma once

#include "platform/maxsdk/MaxObjects.h"
#include "platform/qurender/QuRender.h"

#include <string>

class HairQuObject : public GeomObject, public QUtils::QuRenderObject {
public:
    HairQuObject();
    ~HairQuObject() override;

    // Given by the pre-render handler.
    void setHair(int index, bool perHair, bool materialOverride);

    // As an object of the package.
    Class_ID ClassID() override;
    void GetClassName(std::string& name) override;
    const char* DefaultNodeName() override;
    const char* SubAnimName(int index) override;
    void* GetInterface(ULONG id) override;
    using GeomObject::GetInterface;
    void ReleaseInterface(ULONG id, void* object) override;
    int NumRefs() override;
    ReferenceTarget* GetReference(int index) override;
    void SetReference(int index, ReferenceTarget* target) override;
    void GetWorldBoundBox(TimeValue t, INode* node, Box3& box) override;
    void GetLocalBoundBox(TimeValue t, INode* node, Box3& box) override;
    void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL useSelection) override;
    ObjectState Eval(TimeValue t) override;
    RefResult NotifyRefChanged(const Interval& changed, ReferenceTarget* target, PartID& part,
                               RefMessage message) override;
    void* CreationCallback() override;
    Interval ObjectValidity(TimeValue t) override;
    int CanConvertToType(Class_ID type) override;
    Object* ConvertToType(TimeValue t, Class_ID type) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    void DeleteThis() override;

    // As a render object.
    int init(const ObjectState& os, INode* node, QUtils::QuilCore* core) override;
    QUtils::QuRenderInstance* newRenderInstance(INode* node, QUtils::QuilCore* core, int renderID) override;
    void deleteRenderInstance(QUtils::QuRenderInstance* instance) override;
    void renderBegin(TimeValue t, QUtils::QuilCore* core) override;
    void renderEnd(TimeValue t) override;
    void frameBegin(TimeValue t, QUtils::QuilCore* core) override;
    void frameEnd(TimeValue t) override;

private:
    int hairIndex = -1;
    bool perHairFlag = false;
    ReferenceTarget* sourceNode = nullptr;  // the node that carries the hair
    int materialOverride = 0;
};
