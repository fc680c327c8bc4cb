/*
 * Gives the base bodies of the render object and instance: each init counts the call and
 * overwrites the arguments kept from the one before.
 */
#include "platform/qurender/QuRender.h"

namespace QUtils {

QuRenderInstance::~QuRenderInstance() = default;

int QuRenderInstance::init(QuRenderObject* object, INode* node, QuilCore* core, int renderID) {
    ++initCalls;
    initObject = object;
    initNode = node;
    initCore = core;
    initRenderID = renderID;
    return 1;
}

QuRenderObject::~QuRenderObject() = default;

int QuRenderObject::init(const ObjectState& os, INode* node, QuilCore* core) {
    ++initCalls;
    // Keeps the address, so it is valid no longer than the caller's os.
    initState = &os;
    initNode = node;
    initCore = core;
    return 1;
}

void QuRenderObject::update() {}

}  // namespace QUtils
