// The package's core interface, renderer, undo recorder, notifications and debug print in the
// SDK stand-in. Everything here is scripted and recorded through MaxStandIn.h.
#pragma once

#include "platform/maxsdk/MaxFunctionPublishing.h"
#include "platform/maxsdk/MaxNode.h"

class MAXSDK_API Renderer : public ReferenceTarget {
public:
    // Answers (non-null) only for the interface it is scripted with.
    BaseInterface* GetInterface(Interface_ID id) override;
    using Animatable::GetInterface;

    bool answers = false;
    Interface_ID answered;
    BaseInterface answer;
};

class MAXSDK_API Interface {
public:
    HWND GetMAXHWnd();
    // The folder of a directory ID; null when none is scripted.
    const char* GetDir(int which);
    // The indexed scene object list (entries may be null).
    int GetSceneObjectCount();
    ReferenceTarget* GetSceneObject(int index);
    // Logged as "Interface::GetRenderer <which>".
    Renderer* GetRenderer(int which);
    INode* GetRootNode();
    // Creates through the registered class descriptor of that class; null when none.
    void* CreateInstance(SClass_ID superClass, Class_ID id);
    // A new child of the root that holds the object; logged as "Interface::CreateObjectNode".
    INode* CreateObjectNode(Object* object);
    // Removes the node, frees its object (DeleteThis) and answers the scripted count;
    // logged as "Interface::DeleteNode <name> <keepChildren> <redraw>".
    int DeleteNode(INode* node, BOOL keepChildPosition = TRUE, BOOL redraw = TRUE);
};

MAXSDK_API Interface* GetCOREInterface();
// The published interface of that ID, when scripted; null otherwise.
MAXSDK_API FPInterface* GetCOREInterface(Interface_ID id);

// The undo recorder; Suspend and Resume are logged as "Hold::Suspend" and "Hold::Resume".
class MAXSDK_API Hold {
public:
    int Holding();
    void Suspend();
    void Resume();
};
extern MAXSDK_API Hold theHold;

constexpr int NOTIFY_PRE_RENDER = 20;
constexpr int NOTIFY_POST_RENDER = 21;

struct NotifyInfo {
    int intcode = 0;
    void* callParam = nullptr;
};
typedef void (*NOTIFYPROC)(void* param, NotifyInfo* info);

// What the render notifications carry.
struct RenderParameters {
    TimeValue frameTime = 0;
};

MAXSDK_API int RegisterNotification(NOTIFYPROC proc, void* param, int code);
MAXSDK_API int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);

// printf-style text to the process's debug output (platform/os).
MAXSDK_API void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
