/*
 * Answers the package's core calls from one shared scripted state and records what plug-ins ask of
 * it. Functions reach that state through STANDIN_LOCKED, which names it s; the Interface and Hold
 * objects carry no data of their own. Where a call must run plug-in or test code, as in
 * CreateInstance, DeleteNode and Invoke, it first copies what it needs inside an inner scope and
 * makes the outside call after that scope has ended.
 */
#include "platform/maxsdk/StandInState.h"

#include "platform/os/DebugOutput.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <vector>

using maxstandin::record;
using maxstandin::State;
using maxstandin::state;

BaseInterface* Renderer::GetInterface(Interface_ID id) {
    return answers && id == answered ? &answer : nullptr;
}

HWND Interface::GetMAXHWnd() { return maxstandin::mainWindow(); }

// The pointer refers to the string held in the directory table, so it is good only until that
// entry changes or goes away.
const char* Interface::GetDir(int which) {
    STANDIN_LOCKED(s);
    auto found = s.directories.find(which);
    return found == s.directories.end() ? nullptr : found->second.c_str();
}

int Interface::GetSceneObjectCount() {
    STANDIN_LOCKED(s);
    return int(s.sceneObjects.size());
}

ReferenceTarget* Interface::GetSceneObject(int index) {
    STANDIN_LOCKED(s);
    return index >= 0 && index < int(s.sceneObjects.size()) ? s.sceneObjects[size_t(index)] : nullptr;
}

// The argument only shows up in the log; the same renderer is answered for every value.
Renderer* Interface::GetRenderer(int which) {
    record("Interface::GetRenderer " + std::to_string(which));
    STANDIN_LOCKED(s);
    return s.rendererPresent ? &s.renderer : nullptr;
}

INode* Interface::GetRootNode() {
    STANDIN_LOCKED(s);
    if (!s.root)
        maxstandin::reset();
    return s.root;
}

void* Interface::CreateInstance(SClass_ID superClass, Class_ID id) {
    ClassDesc* creator = nullptr;
    {
        STANDIN_LOCKED(s);
        // The loop does not stop at a match, so of several descriptors with the same IDs the last
        // one in the list wins.
        for (ClassDesc* desc : s.descs)
            if (desc->SuperClassID() == superClass && desc->ClassID() == id)
                creator = desc;
    }
    return creator ? creator->Create(FALSE) : nullptr;
}

INode* Interface::CreateObjectNode(Object* object) {
    STANDIN_LOCKED(s);
    // The " holding" suffix lets a test tell whether the node was created while the undo recorder
    // was active.
    s.log.push_back(std::string("Interface::CreateObjectNode") + (s.holding ? " holding" : ""));
    INode* node = maxstandin::newNode(object ? object->DefaultNodeName() : "Object");
    node->object = object;
    s.created.push_back(node);
    return node;
}

int Interface::DeleteNode(INode* node, BOOL keepChildPosition, BOOL redraw) {
    Object* object = nullptr;
    int result = 0;
    {
        STANDIN_LOCKED(s);
        auto owned = std::find_if(s.nodes.begin(), s.nodes.end(),
                                  [node](const std::unique_ptr<INode>& n) { return n.get() == node; });
        // Up to here the pointer is only compared, so null or an already deleted node gets 0
        // without being dereferenced. The root cannot be deleted either, and neither case is
        // logged.
        if (owned == s.nodes.end() || node == s.root)
            return 0;
        s.log.push_back("Interface::DeleteNode " + node->name + " " + std::to_string(keepChildPosition) + " " +
                        std::to_string(redraw) + (s.holding ? " holding" : ""));
        // The node's other traces, in the created list and in its parent's children, must go
        // before the erase below destroys it. The object pointer is saved for the same reason.
        s.created.erase(std::remove(s.created.begin(), s.created.end(), node), s.created.end());
        if (node->parent)
            node->parent->removeChild(node);
        object = node->object;
        s.nodes.erase(owned);
        result = s.deleteNodeResult;
    }
    // The object outlives its node and is freed only now, outside the locked scope, because
    // DeleteThis is virtual and may run plug-in code.
    if (object)
        object->DeleteThis();
    return result;
}

Interface* GetCOREInterface() {
    static Interface core;
    return &core;
}

FPInterface* GetCOREInterface(Interface_ID id) {
    STANDIN_LOCKED(s);
    return s.publishedPresent && id == s.publishedId ? &s.published : nullptr;
}

Hold theHold;

int Hold::Holding() {
    STANDIN_LOCKED(s);
    return s.holding ? 1 : 0;
}

// While suspended the recorder does not hold; Resume restores it.
void Hold::Suspend() {
    STANDIN_LOCKED(s);
    s.log.push_back("Hold::Suspend");
    s.holding = false;
}

// Sets the flag outright and keeps no depth: after two Suspends a single Resume is enough to hold
// again.
void Hold::Resume() {
    STANDIN_LOCKED(s);
    s.log.push_back("Hold::Resume");
    s.holding = true;
}

// Duplicates are kept: registering the same triple twice makes two entries, and each needs its own
// UnRegisterNotification.
int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
    STANDIN_LOCKED(s);
    s.registrations.push_back({proc, param, code});
    return 1;
}

// Procedure, parameter and code must all match; the first such entry is removed, and 0 means there
// was none.
int UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
    STANDIN_LOCKED(s);
    auto found = std::find_if(s.registrations.begin(), s.registrations.end(), [&](const maxstandin::Registration& r) {
        return r.proc == proc && r.param == param && r.code == code;
    });
    if (found == s.registrations.end())
        return 0;
    s.registrations.erase(found);
    return 1;
}

void DebugPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The first vsnprintf only measures and uses up its argument list, so it works on a copy and
    // leaves args for the real formatting. For "%d" with 42 it answers 2, and the buffer gets 3
    // characters to fit the terminating zero. A negative length is a format error, and nothing is
    // printed.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length >= 0) {
        std::vector<char> text(size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        QUtils::os::debugOutput(text.data());
    }
    va_end(args);
}

void FPValue::Init() {
    STANDIN_LOCKED(s);
    ++s.valueInits;
}

void FPValue::Free() {
    STANDIN_LOCKED(s);
    ++s.valueFrees;
}

// Goes up here and down in the destructor, so a count that does not return to its earlier value
// reveals a leaked parameter set.
FPParams::FPParams() {
    STANDIN_LOCKED(s);
    ++s.paramsAlive;
}

FPParams::~FPParams() {
    STANDIN_LOCKED(s);
    --s.paramsAlive;
}

FPStatus FPInterface::Invoke(FunctionID function, TimeValue t, FPValue&, FPParams* params) {
    std::function<void()> hook;
    int status = 0;
    bool throws = false;
    {
        STANDIN_LOCKED(s);
        maxstandin::Invocation call{function, t, {}};
        // A call without parameters is still recorded, with an empty list, and a null string is
        // recorded as "".
        if (params)
            for (const FPValue& v : params->params)
                call.params.push_back({v.type, v.i, v.s ? v.s : ""});
        s.invocations.push_back(call);
        hook = s.invokeHook;
        status = s.invokeStatus;
        throws = s.invokeThrows;
    }
    // The hook runs after the call is recorded and before any throw. Status and throw flag were
    // copied earlier, so a hook that rescripts them affects the next call, not this one.
    if (hook)
        hook();
    if (throws)
        throw std::runtime_error("published function failed");
    return status;
}
