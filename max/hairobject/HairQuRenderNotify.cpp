/*
 * Surrounds a render with temporary scene nodes. The constructor registers two static callbacks
 * that get the handler back as their parameter. The pre-render one checks the renderer and the
 * settings, walks the scene for hair modifiers and turns each record into a node that holds a
 * HairQuObject; the post-render one deletes what the helperNodes list holds. A record's position
 * in the walk becomes the hair index of its object, so the order of the walk matters.
 */
#include "max/hairobject/HairQuRenderNotify.h"

#include "max/hairobject/HairDataExport.h"
#include "max/hairobject/HairIds.h"
#include "max/hairobject/HairPrimsBinding.h"
#include "max/hairobject/HairQuObject.h"

namespace {

constexpr int helperNodesSetting = 9;  // of the hair settings: 3 asks for helper nodes
constexpr int helperNodesOn = 3;
constexpr int perHairParameter = 73;   // of the hair modifier
constexpr int overrideOnParameter = 71;
constexpr int overrideMaterialParameter = 72;

// The renderer is recognised by an interface it answers for, not by its class ID; no renderer
// counts as no.
bool rendererAnswers() {
    Renderer* renderer = GetCOREInterface()->GetRenderer(1);
    return renderer && renderer->GetInterface(QU_RENDERER_INTERFACE);
}

// Without a settings object or its block the answer is no, as it is for each value other than 3.
bool helperNodesWanted() {
    ReferenceTarget* settings = findHairSettings();
    IParamBlock2* block = settings ? settings->GetParamBlock(0) : nullptr;
    return block && block->GetInt(helperNodesSetting, 0) == helperNodesOn;
}

// Keeps the undo recorder from recording what happens while it lives.
class HoldSuspension {
public:
    // Suspend and Resume must pair, so the destructor resumes only what this object suspended.
    HoldSuspension() : suspended(theHold.Holding() != 0) {
        if (suspended)
            theHold.Suspend();
    }
    ~HoldSuspension() {
        if (suspended)
            theHold.Resume();
    }
    // A copy would resume a second time for one Suspend.
    HoldSuspension(const HoldSuspension&) = delete;
    HoldSuspension& operator=(const HoldSuspension&) = delete;

private:
    bool suspended;
};

bool isHairModifier(IDerivedObject* stack, int index) {
    Modifier* modifier = stack->GetModifier(index);
    return modifier && stack->GetModContext(index) && modifier->ClassID() == HAIR_MODIFIER_CLASS_ID;
}

}  // namespace

void collectHairNodes(INode* node, std::vector<HairNodeRecord>& records, TimeValue t) {
    if (!node)
        return;
    const int children = node->NumberOfChildren();
    for (int i = 0; i < children; ++i) {
        INode* child = node->GetChildNode(i);
        if (!child)
            continue;
        // The class is tested on the evaluated result, while the modifiers are read from the
        // node's derived object.
        Object* object = child->EvalWorldState(t, TRUE).obj;
        IDerivedObject* stack = child->GetDerivedObject();
        if (object && stack && object->ClassID() == HAIR_OBJECT_CLASS_ID) {
            const int modifiers = stack->NumModifiers();
            // A node with two hair modifiers gives two records, and so two helper nodes.
            for (int m = 0; m < modifiers; ++m)
                if (isHairModifier(stack, m))
                    records.push_back({stack->GetModifier(m), child});
        }
        // This stands outside the test, so hair below a node without hair is found too.
        collectHairNodes(child, records, t);
    }
}

HairQuRenderNotify::HairQuRenderNotify() {
    DebugPrint("HairQuRenderNotify -- register\n");
    // The destructor must give the same function, pointer and code to take this registration back.
    RegisterNotification(PreRender, this, NOTIFY_PRE_RENDER);
    RegisterNotification(PostRender, this, NOTIFY_POST_RENDER);
}

HairQuRenderNotify::~HairQuRenderNotify() {
    DebugPrint("HairQuRenderNotify -- unregister\n");
    UnRegisterNotification(PreRender, this, NOTIFY_PRE_RENDER);
    UnRegisterNotification(PostRender, this, NOTIFY_POST_RENDER);
}

void HairQuRenderNotify::PreRender(void* param, NotifyInfo* info) {
    DebugPrint("HairQuRenderNotify::PreRender\n");
    HairQuRenderNotify* self = static_cast<HairQuRenderNotify*>(param);
    if (!rendererAnswers() || !self || !helperNodesWanted())
        return;
    const RenderParameters* render = info ? static_cast<const RenderParameters*>(info->callParam) : nullptr;
    std::vector<HairNodeRecord> records;
    // The walk is complete before the first node is added, so it never runs over a child list that
    // is growing. Without render parameters the scene is evaluated at time 0.
    collectHairNodes(GetCOREInterface()->GetRootNode(), records, render ? render->frameTime : 0);
    // If node A has two hair modifiers and its child B has one, A's objects get the indices 0 and
    // 1 and B's gets 2.
    for (std::size_t j = 0; j < records.size(); ++j)
        if (records[j].node)
            self->addHelperNode(records[j], int(j));
    if (!records.empty())
        bindHairPrims();
}

void HairQuRenderNotify::addHelperNode(const HairNodeRecord& record, int hairIndex) {
    Interface* core = GetCOREInterface();
    Object* created = static_cast<Object*>(core->CreateInstance(GEOMOBJECT_CLASS_ID, HAIR_QU_OBJECT_CLASS_ID));
    // The cast below holds only for this class, so the class ID is checked first.
    if (!created || created->ClassID() != HAIR_QU_OBJECT_CLASS_ID)
        return;
    HairQuObject* object = static_cast<HairQuObject*>(created);
    bool perHair = false;
    Mtl* overrideMaterial = nullptr;
    IParamBlock2* block = record.modifier ? record.modifier->GetParamBlockByID(0) : nullptr;
    if (block) {
        perHair = block->GetInt(perHairParameter, 0) != 0;
        if (block->GetInt(overrideOnParameter, 0) != 0)
            overrideMaterial = block->GetMtl(overrideMaterialParameter, 0);
    }
    // The flag follows the material pointer: an override switched on without a material counts as
    // none.
    object->setHair(hairIndex, perHair, overrideMaterial != nullptr);

    INode* helper = nullptr;
    {
        HoldSuspension suspension;
        helper = core->CreateObjectNode(object);
        if (!helper) {
            // No node has taken the object over, so it is deleted here; the return still ends the
            // suspension.
            object->DeleteThis();
            return;
        }
        helper->CopyProperties(record.node);
        Matrix3 identity;
        identity.IdentityMatrix();
        // Transform and material are set after CopyProperties, so nothing it copies can replace
        // them.
        helper->SetNodeTM(0, identity);
        if (overrideMaterial)
            helper->SetMtl(overrideMaterial);
        if (auto* settings = static_cast<INodeSettingsInterface*>(helper->GetInterface(NODE_SETTINGS_INTERFACE))) {
            settings->SetSetting(0);
            helper->ApplySetting(0, 0);
        }
        object->ReplaceReference(0, record.node, TRUE);
    }
    helperNodes.push_back(helper);
}

// The handler's own nodes go whenever it holds any, whatever renderer the render used: left
// behind they would be saved with the user's scene.
void HairQuRenderNotify::PostRender(void* param, NotifyInfo*) {
    DebugPrint("HairQuRenderNotify::PostRender\n");
    HairQuRenderNotify* self = static_cast<HairQuRenderNotify*>(param);
    const int deleted = self ? self->deleteHelperNodes() : 0;
    DebugPrint("Helper Nodes deleted: %i\n", deleted);
}

int HairQuRenderNotify::deleteHelperNodes() {
    if (helperNodes.empty())
        return 0;
    Interface* core = GetCOREInterface();
    int deleted = 0;
    for (INode* node : helperNodes) {
        if (!node)
            continue;
        HoldSuspension suspension;
        // The sum is what the core reports as deleted, which need not equal the length of the
        // list.
        deleted += core->DeleteNode(node, TRUE, FALSE);
    }
    // Emptied so that a second post-render notification does not delete the same nodes again.
    helperNodes.clear();
    unbindHairPrims();
    return deleted;
}
