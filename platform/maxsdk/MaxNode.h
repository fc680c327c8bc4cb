// Scene nodes of the SDK stand-in: a tree that tests build, with a world-state object and a
// modifier stack per node. Nodes record the settings plug-ins give them.
#pragma once

#include "platform/maxsdk/MaxObjects.h"

#include <string>
#include <utility>
#include <vector>

// A node's modifier stack.
class MAXSDK_API IDerivedObject : public MaxHeapOperators {
public:
    int NumModifiers() { return int(modifiers.size()); }
    Modifier* GetModifier(int index);
    ModContext* GetModContext(int index);

    void addModifier(Modifier* modifier, ModContext* context) { modifiers.push_back({modifier, context}); }

private:
    std::vector<std::pair<Modifier*, ModContext*>> modifiers;
};

// The node interface (0x44E025F8, 0x6B071E44): one setting of the node.
constexpr Interface_ID NODE_SETTINGS_INTERFACE(0x44E025F8, 0x6B071E44);

class MAXSDK_API INodeSettingsInterface : public BaseInterface {
public:
    void SetSetting(int value) { setting = value; }
    int setting = -1;  // -1 until set
};

class MAXSDK_API INode : public ReferenceTarget {
public:
    explicit INode(std::string nodeName) : name(std::move(nodeName)) {}

    int NumberOfChildren() { return int(children.size()); }
    INode* GetChildNode(int index);
    // Logged as "INode::EvalWorldState <name> <t>": the scripted world-state object.
    ObjectState EvalWorldState(TimeValue t, BOOL stopAtWorldSpace = TRUE);
    IDerivedObject* GetDerivedObject() { return derived; }
    void CopyProperties(INode* from) { copiedFrom = from; }
    void SetNodeTM(TimeValue t, Matrix3& tm) { transform = tm; transformTime = t; transformSet = true; }
    void SetMtl(Mtl* material) { mtl = material; }
    Mtl* GetMtl() { return mtl; }
    // A further setting of the node with two values.
    void ApplySetting(int first, int second) { appliedSetting = {first, second}; }
    // Answers NODE_SETTINGS_INTERFACE when scripted to.
    BaseInterface* GetInterface(Interface_ID id) override;
    using Animatable::GetInterface;

    // Stand-in scripting and records.
    void addChild(INode* child) { children.push_back(child); child->parent = this; }
    void removeChild(INode* child);

    std::string name;
    INode* parent = nullptr;
    std::vector<INode*> children;
    Object* worldObject = nullptr;    // what EvalWorldState answers
    IDerivedObject* derived = nullptr;
    Object* object = nullptr;         // the object a created node holds
    bool answersSettings = true;
    INodeSettingsInterface settings;
    INode* copiedFrom = nullptr;
    Matrix3 transform;
    TimeValue transformTime = -1;
    bool transformSet = false;
    Mtl* mtl = nullptr;
    std::pair<int, int> appliedSetting{-1, -1};
};
