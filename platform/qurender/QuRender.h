// Stand-in for the classes of the renderer's plug-in for the 3D package: the render object
// that package objects expose, the render instances it creates and the render core with its
// settings record. The base operations record their calls in the object they are called on.
#pragma once

#include "platform/maxsdk/MaxTypes.h"

class INode;
struct ObjectState;

#define QURENDER_API __attribute__((visibility("default")))

namespace QUtils {

struct QuilCoreSettings {
    bool movingGeometry = false;  // moving geometry is rendered with motion blur
};

class QURENDER_API QuilCore {
public:
    QuilCoreSettings settings;
};

class QuRenderObject;

class QURENDER_API QuRenderInstance {
public:
    virtual ~QuRenderInstance();
    // Records its arguments; answers 1.
    virtual int init(QuRenderObject* object, INode* node, QuilCore* core, int renderID);

    int initCalls = 0;
    QuRenderObject* initObject = nullptr;
    INode* initNode = nullptr;
    QuilCore* initCore = nullptr;
    int initRenderID = -1;
};

class QURENDER_API QuRenderObject {
public:
    virtual ~QuRenderObject();
    // Records its arguments; answers 1.
    virtual int init(const ObjectState& os, INode* node, QuilCore* core);
    virtual QuRenderInstance* newRenderInstance(INode* node, QuilCore* core, int renderID) = 0;
    virtual void deleteRenderInstance(QuRenderInstance* instance) = 0;
    virtual void renderBegin(TimeValue t, QuilCore* core) = 0;
    virtual void renderEnd(TimeValue t) = 0;
    virtual void frameBegin(TimeValue t, QuilCore* core) = 0;
    virtual void frameEnd(TimeValue t) = 0;
    virtual void update();

    int initCalls = 0;
    const ObjectState* initState = nullptr;
    INode* initNode = nullptr;
    QuilCore* initCore = nullptr;
};

}  // namespace QUtils
