/*
 * Lets a test build a scene, script what the SDK calls answer and read back what they did, all
 * through the one State that state() hands out. Builders give ownership to that state and return
 * plain pointers that reset invalidates; readers return copies, so results stay usable after the
 * lock is released. Notification listeners and module entry points run outside the lock taken
 * here. Call reset before scripting answers, since newNode calls it when there is no root yet and
 * so clears them.
 */
#include "platform/maxsdk/StandInState.h"

#include "platform/os/DebugOutput.h"

#include <algorithm>

namespace maxstandin {

std::atomic<int> heapAlive{0};

// Built on first use, so static ModuleRegistration objects can register while other statics are
// still being constructed. Their constructors call this, so the state is complete before they are
// and is destroyed after them.
State& state() {
    static State s;
    return s;
}

void record(const std::string& line) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.log.push_back(line);
}

namespace {
// The objects held by nodes that the core interface created belong to their plug-ins.
void releaseCreatedObjects(State& s) {
    for (INode* node : s.created)
        if (node->object)
            node->object->DeleteThis();
    s.created.clear();
}
}  // namespace

void reset() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Must come before nodes is cleared: created holds plain pointers, and the objects are reached
    // through them.
    releaseCreatedObjects(s);
    s.nodes.clear();
    s.nodes.push_back(std::make_unique<INode>("Scene Root"));
    s.root = s.nodes.back().get();
    s.animatables.clear();
    s.contexts.clear();
    s.derivedObjects.clear();
    s.blocks.clear();
    s.sceneObjects.clear();
    s.directories.clear();
    s.renderer.answers = false;
    s.rendererPresent = false;
    s.descs.clear();
    s.deleteNodeResult = 1;
    s.holding = false;
    s.log.clear();
    s.publishedPresent = false;
    s.invokeStatus = 1;
    s.invokeThrows = false;
    s.invokeHook = nullptr;
    s.invocations.clear();
    // paramsAlive and heapAlive are not zeroed with these counts, so both carry over into the next
    // scene.
    s.valueInits = s.valueFrees = 0;
    s.loads = s.frees = 0;
    s.loadHook = nullptr;
    s.boxes.clear();
}

namespace {
// Hands back the item's address, read before the move empties item. It survives growth of the
// vector, which moves the unique_ptr and not the object.
template <class T, class Owner>
T* keep(Owner& owner, std::unique_ptr<T> item) {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    T* raw = item.get();
    owner.push_back(std::move(item));
    return raw;
}

// A scene object of a scripted class; it evaluates to itself.
class SceneObject : public GeomObject {
public:
    explicit SceneObject(Class_ID id) : classId(id) {}
    Class_ID ClassID() override { return classId; }
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage) override { return 0; }
    void* CreationCallback() override { return nullptr; }

private:
    Class_ID classId;
};
}  // namespace

INode* newNode(const char* name, INode* parent) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // The nested reset takes the lock again, and root must be read after it because reset creates
    // the root.
    if (!s.root)
        reset();
    INode* node = keep(s.nodes, std::make_unique<INode>(name));
    (parent ? parent : s.root)->addChild(node);
    return node;
}

Object* newObject(Class_ID id) {
    auto object = std::make_unique<SceneObject>(id);
    // keep returns an Animatable pointer here, so the Object pointer is taken before the
    // conversion.
    Object* raw = object.get();
    keep(state().animatables, std::unique_ptr<Animatable>(std::move(object)));
    return raw;
}

Modifier* newModifier(Class_ID id) {
    auto modifier = std::make_unique<Modifier>(id);
    Modifier* raw = modifier.get();
    keep(state().animatables, std::unique_ptr<Animatable>(std::move(modifier)));
    return raw;
}

Mtl* newMtl() {
    auto mtl = std::make_unique<Mtl>();
    Mtl* raw = mtl.get();
    keep(state().animatables, std::unique_ptr<Animatable>(std::move(mtl)));
    return raw;
}

ModContext* newModContext() { return keep(state().contexts, std::make_unique<ModContext>()); }
IDerivedObject* newDerivedObject() { return keep(state().derivedObjects, std::make_unique<IDerivedObject>()); }
IParamBlock2* newParamBlock() { return keep(state().blocks, std::make_unique<IParamBlock2>()); }

void addSceneObject(ReferenceTarget* entry) { STANDIN_LOCKED(s); s.sceneObjects.push_back(entry); }
void setDirectory(int which, const char* folder) { STANDIN_LOCKED(s); s.directories[which] = folder; }
void setRenderer(bool present, bool answers, Interface_ID id) {
    STANDIN_LOCKED(s);
    s.rendererPresent = present;
    s.renderer.answers = answers;
    s.renderer.answered = id;
}
void registerClassDesc(ClassDesc* desc) { STANDIN_LOCKED(s); s.descs.push_back(desc); }
void setDeleteNodeResult(int count) { STANDIN_LOCKED(s); s.deleteNodeResult = count; }
void setHolding(bool holding) { STANDIN_LOCKED(s); s.holding = holding; }
// The state's address serves as a non-null handle that stays the same throughout; taking it needs
// no lock.
HWND mainWindow() { return &state(); }
std::vector<INode*> createdNodes() { STANDIN_LOCKED(s); return s.created; }
std::vector<std::string> callLog() { STANDIN_LOCKED(s); return s.log; }
int heapObjectsAlive() { return heapAlive.load(); }

void setPublishedInterface(bool present, Interface_ID id) {
    STANDIN_LOCKED(s);
    s.publishedPresent = present;
    s.publishedId = id;
}
void setInvokeStatus(int status) { STANDIN_LOCKED(s); s.invokeStatus = status; }
void setInvokeThrows(bool throws) { STANDIN_LOCKED(s); s.invokeThrows = throws; }
void setInvokeHook(std::function<void()> hook) { STANDIN_LOCKED(s); s.invokeHook = std::move(hook); }
std::vector<Invocation> invocations() { STANDIN_LOCKED(s); return s.invocations; }
int fpValueInits() { STANDIN_LOCKED(s); return s.valueInits; }
int fpValueFrees() { STANDIN_LOCKED(s); return s.valueFrees; }
int fpParamsAlive() { STANDIN_LOCKED(s); return s.paramsAlive; }

// Loops over a copy, so a listener may change the registrations while it runs. If the first of two
// listeners removes the second, the second is still called, so its param must stay valid until
// broadcast returns.
void broadcast(int code, void* callParam) {
    std::vector<Registration> listeners;
    {
        STANDIN_LOCKED(s);
        listeners = s.registrations;
    }
    NotifyInfo info;
    info.intcode = code;
    info.callParam = callParam;
    for (const Registration& r : listeners)
        if (r.code == code)
            r.proc(r.param, &info);
}

int registrationCount(int code) {
    STANDIN_LOCKED(s);
    return int(std::count_if(s.registrations.begin(), s.registrations.end(),
                             [code](const Registration& r) { return r.code == code; }));
}

void mapLibrary(const char* name, const char* path) { STANDIN_LOCKED(s); s.libraryMap[name] = path; }
int libraryLoads() { STANDIN_LOCKED(s); return s.loads; }
int libraryFrees() { STANDIN_LOCKED(s); return s.frees; }
void setLoadHook(std::function<void()> hook) { STANDIN_LOCKED(s); s.loadHook = std::move(hook); }
std::vector<MessageBoxRecord> messageBoxes() { STANDIN_LOCKED(s); return s.boxes; }

void attachModules() {
    std::vector<ModuleRegistration*> pending;
    {
        STANDIN_LOCKED(s);
        for (ModuleRegistration* module : s.modules)
            if (!module->attached) {
                // Marked under the lock before any entry point runs, so a nested or concurrent
                // attachModules cannot pick the module again. With three registered and one
                // attached, two entry points are called.
                module->attached = true;
                pending.push_back(module);
            }
    }
    // The registration's address is the instance that LoadStringA looks up; the entry point's
    // result is ignored.
    for (ModuleRegistration* module : pending)
        module->entryPoint(module, DLL_PROCESS_ATTACH, nullptr);
}

void startDebugCapture() { QUtils::os::startDebugCapture(); }
std::string stopDebugCapture() { return QUtils::os::stopDebugCapture(); }

}  // namespace maxstandin
