// The process-wide state behind the SDK stand-in (internal to the stand-in library).
#pragma once

#include "platform/maxsdk/MaxStandIn.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace maxstandin {

// broadcast hands param back to proc when code equals the one being sent.
struct Registration {
    NOTIFYPROC proc;
    void* param;
    int code;
};

struct State {
    // Recursive because newNode calls reset while it already holds the lock.
    std::recursive_mutex lock;

    std::vector<std::unique_ptr<INode>> nodes;
    // Points to an element of nodes; null until the first reset.
    INode* root = nullptr;
    std::vector<std::unique_ptr<Animatable>> animatables;
    std::vector<std::unique_ptr<ModContext>> contexts;
    std::vector<std::unique_ptr<IDerivedObject>> derivedObjects;
    std::vector<std::unique_ptr<IParamBlock2>> blocks;
    // Not owned: whoever adds an entry keeps it alive while it is listed.
    std::vector<ReferenceTarget*> sceneObjects;
    std::vector<INode*> created;
    std::map<int, std::string> directories;
    Renderer renderer;
    bool rendererPresent = false;
    std::vector<ClassDesc*> descs;
    int deleteNodeResult = 1;
    bool holding = false;
    std::vector<std::string> log;

    FPInterface published;
    bool publishedPresent = false;
    Interface_ID publishedId;
    int invokeStatus = 1;
    bool invokeThrows = false;
    std::function<void()> invokeHook;
    std::vector<Invocation> invocations;
    int valueInits = 0;
    int valueFrees = 0;
    // Unlike the two counts above, reset leaves this one alone.
    int paramsAlive = 0;

    std::vector<Registration> registrations;

    std::map<std::string, std::string> libraryMap;
    // Counts LoadLibraryA calls with a non-null name, whether or not the load succeeds.
    int loads = 0;
    int frees = 0;
    std::function<void()> loadHook;
    std::vector<MessageBoxRecord> boxes;
    // Registrations add themselves on construction and remove themselves on destruction; nothing
    // here owns them.
    std::vector<ModuleRegistration*> modules;
};

State& state();
void record(const std::string& line);

// Binds s to the state and holds its lock for the rest of the scope.
#define STANDIN_LOCKED(s)                  \
    ::maxstandin::State& s = ::maxstandin::state(); \
    std::lock_guard<std::recursive_mutex> guard(s.lock)
// Atomic and outside State, so it can be read without the lock.
extern std::atomic<int> heapAlive;

}  // namespace maxstandin
