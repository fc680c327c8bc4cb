// The stand-in's recording geometry manager (qutils/DynamicGeometryManager.h).
#include "qutils/DynamicGeometryManager.h"

namespace QUtils {

// Logs the geometry calls it receives and tracks the tree and expansion state of registered
// primitives. Acquiring a registered generator expands it unless it is already marked as
// generated; evicting collapses it, so a later acquire expands it again. The log, the state map
// and the tree work each have their own lock: callsLock, stateLock and treeLock.
DynamicGeometryManager::~DynamicGeometryManager() {}

void RecordingGeometryManager::record(Kind kind, int threadIndex, const void* primitive, int64_t value) {
    // Switching recording off silences the log only; the calling methods still do their work.
    if (!recording) return;
    std::lock_guard<std::mutex> guard(callsLock);
    calls.push_back({kind, threadIndex, primitive, value});
}

// Call this with stateLock held and keep the lock while using the result. An unknown generator
// gives null and, unlike operator[], adds no entry.
RecordingGeometryManager::State* RecordingGeometryManager::stateOf(const void* generator) {
    auto found = states.find(generator);
    return found == states.end() ? nullptr : &found->second;
}

void RecordingGeometryManager::registerPrimitive(int, GenericPrimitive* primitive, DynamicRaycaster* tree) {
    record(Register, 0, primitive);
    std::lock_guard<std::mutex> guard(stateLock);
    states[primitive].tree = tree;
}

int RecordingGeometryManager::primitiveReleased(int threadIndex, GenericPrimitive* primitive) {
    record(Released, threadIndex, primitive);
    return 1;
}

void RecordingGeometryManager::acquireGeometry(int threadIndex, GeometryGenerator* generator) {
    record(Acquire, threadIndex, generator);
    DynamicRaycaster* tree = nullptr;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        State* state = stateOf(generator);
        if (!state || state->generated || !generator->isGenerator()) return;
        // Both flags are set under stateLock before expanding, so of two threads acquiring
        // together just one goes on to expand. Eviction later clears generated but leaves
        // wasGenerated at 1.
        state->generated = state->wasGenerated = 1;
        tree = state->tree;
    }
    // stateLock is released by now, so expand can call back into registerPrimitive or isGenerated
    // without deadlock. treeLock is recursive, which also allows lockTree from the same thread.
    std::lock_guard<std::recursive_mutex> guard(treeLock);
    generator->expand(nullptr, threadIndex, tree);
}

void RecordingGeometryManager::releaseGeometry(int threadIndex, GeometryGenerator* generator, int) {
    record(Release, threadIndex, generator);
}

void RecordingGeometryManager::touchPrimitive(int threadIndex, GenericPrimitive* primitive) {
    record(Touch, threadIndex, primitive);
}

void RecordingGeometryManager::reportMemoryChange(int64_t change) {
    record(MemoryChange, -1, nullptr, change);
    memoryReported += change;
}

int RecordingGeometryManager::isGenerated(GenericPrimitive* generator) {
    record(IsGenerated, -1, generator);
    std::lock_guard<std::mutex> guard(stateLock);
    State* state = stateOf(generator);
    return state ? state->generated : 0;
}

int RecordingGeometryManager::wasGenerated(GenericPrimitive* generator) {
    record(WasGenerated, -1, generator);
    std::lock_guard<std::mutex> guard(stateLock);
    State* state = stateOf(generator);
    return state ? state->wasGenerated : 0;
}

void RecordingGeometryManager::beginQuery(int threadIndex) { record(BeginQuery, threadIndex, nullptr); }
void RecordingGeometryManager::endQuery(int threadIndex) { record(EndQuery, threadIndex, nullptr); }

void RecordingGeometryManager::lockTree(int threadIndex, int, int) {
    // The lock is logged after it is taken and the unlock before it is given up, so the log shows
    // these pairs in the order in which threads held the tree.
    treeLock.lock();
    record(Lock, threadIndex, nullptr);
}

void RecordingGeometryManager::unlockTree(int threadIndex) {
    record(Unlock, threadIndex, nullptr);
    treeLock.unlock();
}

int RecordingGeometryManager::evict(int threadIndex, GenericPrimitive* generator) {
    // treeLock comes before stateLock here. acquireGeometry never waits for treeLock while holding
    // stateLock, so the two cannot block each other.
    std::lock_guard<std::recursive_mutex> guard(treeLock);
    DynamicRaycaster* tree = nullptr;
    {
        std::lock_guard<std::mutex> stateGuard(stateLock);
        State* state = stateOf(generator);
        if (!state || !state->generated) return 0;
        state->generated = 0;
        tree = state->tree;
    }
    generator->collapse(nullptr, threadIndex, tree);
    return 1;
}

std::vector<RecordingGeometryManager::Call> RecordingGeometryManager::callsOf(std::initializer_list<Kind> kinds) const {
    std::lock_guard<std::mutex> guard(callsLock);
    std::vector<Call> out;
    for (const Call& call : calls) {
        // An empty list of kinds selects every call.
        bool wanted = kinds.size() == 0;
        for (Kind k : kinds) wanted = wanted || call.kind == k;
        if (wanted) out.push_back(call);
    }
    return out;
}

}  // namespace QUtils
