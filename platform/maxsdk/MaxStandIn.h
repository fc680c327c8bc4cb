// Test side of the SDK stand-in: builds the scene, scripts the answers and reads the records.
// The state is process-wide and guarded, so threads may call the SDK at once.
#pragma once

#include "platform/maxsdk/MaxClassDesc.h"
#include "platform/maxsdk/MaxCore.h"
#include "platform/maxsdk/WinStandIn.h"

#include <functional>
#include <string>
#include <vector>

namespace maxstandin {

// Frees the scene and every object made through this header or the core interface, and
// clears records and scripted answers. Module registrations, notification registrations
// and library mappings stay (they belong to loaded modules and to the test's set-up).
MAXSDK_API void reset();

// Scene building: objects live until reset (or DeleteNode for a created node's object).
MAXSDK_API INode* newNode(const char* name, INode* parent = nullptr);  // null parent: the root
MAXSDK_API Object* newObject(Class_ID id);
MAXSDK_API Modifier* newModifier(Class_ID id);
MAXSDK_API ModContext* newModContext();
MAXSDK_API IDerivedObject* newDerivedObject();
MAXSDK_API IParamBlock2* newParamBlock();
MAXSDK_API Mtl* newMtl();
MAXSDK_API void addSceneObject(ReferenceTarget* entry);  // to the indexed object list
MAXSDK_API void setDirectory(int which, const char* folder);
// No renderer, or one that answers the given interface (or none).
MAXSDK_API void setRenderer(bool present, bool answers, Interface_ID id = Interface_ID());
MAXSDK_API void registerClassDesc(ClassDesc* desc);
MAXSDK_API void setDeleteNodeResult(int count);
MAXSDK_API void setHolding(bool holding);
MAXSDK_API HWND mainWindow();
MAXSDK_API std::vector<INode*> createdNodes();  // made by CreateObjectNode, not yet deleted

// Every recorded call, in order ("Hold::Suspend", "Interface::CreateObjectNode" ...).
MAXSDK_API std::vector<std::string> callLog();
MAXSDK_API int heapObjectsAlive();  // MaxHeapOperators allocations not yet freed

// Function publishing: the interface of that ID exists when set; Invoke answers status or
// throws; the hook runs inside every Invoke (threaded tests).
MAXSDK_API void setPublishedInterface(bool present, Interface_ID id = Interface_ID());
MAXSDK_API void setInvokeStatus(int status);
MAXSDK_API void setInvokeThrows(bool throws);
MAXSDK_API void setInvokeHook(std::function<void()> hook);
struct FPParamCopy {
    int type;
    int i;
    std::string s;
};
struct Invocation {
    FunctionID function;
    TimeValue t;
    std::vector<FPParamCopy> params;
};
MAXSDK_API std::vector<Invocation> invocations();
MAXSDK_API int fpValueInits();
MAXSDK_API int fpValueFrees();
MAXSDK_API int fpParamsAlive();

// Notifications.
MAXSDK_API void broadcast(int code, void* callParam);
MAXSDK_API int registrationCount(int code);

// Windows: library name mapping, load and free counts, a hook inside LoadLibraryA, message
// boxes, module attachment.
MAXSDK_API void mapLibrary(const char* name, const char* path);
MAXSDK_API int libraryLoads();
MAXSDK_API int libraryFrees();
MAXSDK_API void setLoadHook(std::function<void()> hook);
struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    unsigned type;
};
MAXSDK_API std::vector<MessageBoxRecord> messageBoxes();
// Calls the entry point of every registered module not yet attached (DLL_PROCESS_ATTACH).
MAXSDK_API void attachModules();

// The debug output that DebugPrint writes to.
MAXSDK_API void startDebugCapture();
MAXSDK_API std::string stopDebugCapture();

}  // namespace maxstandin
