// Puts a helper node holding a HairQuObject into the scene for every hair modifier before a
// render, and deletes those nodes after it, when the renderer in use is the renderer's plug-in
// and the hair settings ask for it.
#pragma once

#include "platform/maxsdk/MaxCore.h"

#include <vector>

// One hair modifier found before a render and the node that carries it.
struct HairNodeRecord {
    Modifier* modifier;
    INode* node;
};

// Depth first over the descendants of node (not node itself), children in order: a record
// per hair modifier of every node whose world-state object is the hair object.
void collectHairNodes(INode* node, std::vector<HairNodeRecord>& records, TimeValue t);

class HairQuRenderNotify {
public:
    HairQuRenderNotify();
    ~HairQuRenderNotify();
    HairQuRenderNotify(const HairQuRenderNotify&) = delete;
    HairQuRenderNotify& operator=(const HairQuRenderNotify&) = delete;

    static void PreRender(void* param, NotifyInfo* info);
    static void PostRender(void* param, NotifyInfo* info);

private:
    void addHelperNode(const HairNodeRecord& record, int hairIndex);
    int deleteHelperNodes();

    std::vector<INode*> helperNodes;
};
