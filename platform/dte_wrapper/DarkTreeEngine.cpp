/*
 * Answers the engine calls from a process-wide table of instances, each holding one parsed
 * material file. A call first records itself if recording is on, then applies the fault injected
 * for it, and only then does its work. The engine must be initialised before an instance is
 * created, and a file loaded before evaluation gives anything but zeros. Set-up calls change the
 * table under stateLock, while lookups read its atomic slots without a lock; the call records have
 * a lock of their own.
 */
#include "platform/dte_wrapper/DarkTreeEngine.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dte_wrapper/DarkTreeMaterialFile.h"
#include "platform/dte_wrapper/DarkTreeTestHook.h"

namespace {

struct Instance {
    dte::MaterialFile file;
    int threads = 0;
};

constexpr int maxInstances = 64;
// Tags are this base plus the tweak's index, so the third tweak has tag 102. That keeps them apart
// from -1 for an unknown name and from the 0 of an injected failure.
constexpr int firstTweakTag = 100;

// Process state: changed by the set-up calls under stateLock; evaluation only reads an
// instance, which its creator keeps alive while it evaluates.
std::mutex stateLock;
bool initialised = false;
std::vector<std::string> componentFolders;
std::atomic<Instance*> instances[maxInstances];

// The test hook.
std::mutex recordLock;
std::atomic<bool> recording{false};
std::vector<DteCallRecord> records;
std::atomic<int> faults[int(DteCall::Count)];

// Handles are slot numbers plus one: 1 is slot 0 and 64 is slot 63, anything else gives null. The
// acquire load pairs with the release store in dteCreate, so a reader sees a fully built instance.
Instance* find(DarkTreeHandle handle) {
    return (handle >= 1 && handle <= maxInstances) ? instances[handle - 1].load(std::memory_order_acquire) : nullptr;
}

// Returns the first match when names repeat, and -1 for a null instance or name.
int tweakIndex(const Instance* instance, const char* name) {
    if (!instance || !name) return -1;
    for (int i = 0; i < instance->file.tweakCount; ++i)
        if (instance->file.tweaks[i].name == name) return i;
    return -1;
}

// The flag is tested before the lock, so calls do not contend for it while recording is off.
void record(DteCallRecord&& r) {
    if (!recording.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> hold(recordLock);
    records.push_back(std::move(r));
}

void record(DteCall call, DarkTreeHandle handle = 0, const char* text = nullptr, int number = 0) {
    if (!recording.load(std::memory_order_relaxed)) return;
    DteCallRecord r;
    r.call = call;
    r.handle = handle;
    r.number = number;
    r.text = text ? text : "";
    record(std::move(r));
}

// Applies an injected fault: throws for Throw, true for Zero (the call answers 0).
bool faulted(DteCall call) {
    const DteFault fault = DteFault(faults[int(call)].load(std::memory_order_relaxed));
    if (fault == DteFault::Throw) throw std::runtime_error(std::string(dteCallName(call)) + " failed");
    return fault == DteFault::Zero;
}

bool isFolder(const char* path) {
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool dteInitialize() {
    record(DteCall::Initialize);
    if (faulted(DteCall::Initialize)) return false;
    std::lock_guard<std::mutex> hold(stateLock);
    initialised = true;
    return true;
}

// A path that names a plain file is refused too. Adding a folder twice stores it twice.
bool dteComponentLibsAdd(const char* folder) {
    record(DteCall::ComponentLibsAdd, 0, folder);
    if (faulted(DteCall::ComponentLibsAdd) || !isFolder(folder)) return false;
    std::lock_guard<std::mutex> hold(stateLock);
    componentFolders.push_back(folder);
    return true;
}

void dteComponentLibsRebuild() {
    record(DteCall::ComponentLibsRebuild);
    // Only a Throw fault has an effect here, since there is no result to turn into 0.
    faulted(DteCall::ComponentLibsRebuild);
}

// Takes the first free slot, so a destroyed instance's handle can be given out again. Returns 0
// when every slot is taken.
DarkTreeHandle dteCreate(int threads, int flags) {
    record(DteCall::Create, 0, nullptr, threads);
    if (faulted(DteCall::Create)) return 0;
    std::lock_guard<std::mutex> hold(stateLock);
    if (!initialised || threads < 1) return 0;
    for (int i = 0; i < maxInstances; ++i) {
        // A relaxed load is enough because slots change only under stateLock, which is held here.
        if (instances[i].load(std::memory_order_relaxed)) continue;
        Instance* instance = new Instance;
        instance->threads = threads;
        // Published last, after the fields are set, because lookups do not take the lock.
        instances[i].store(instance, std::memory_order_release);
        return i + 1;
    }
    return 0;
}

// Writes into the instance without a lock, so it must not overlap an evaluation on the same
// handle. The loader clears the file first, so a failed load does not keep the earlier material.
int dteLoad(DarkTreeHandle handle, const char* file) {
    record(DteCall::Load, handle, file);
    if (faulted(DteCall::Load)) return 0;
    Instance* instance = find(handle);
    if (!instance) return 0;
    std::string error;
    return dte::loadMaterialFile(file, instance->file, error) ? 1 : 0;
}

int dteType(DarkTreeHandle handle) {
    record(DteCall::Type, handle);
    if (faulted(DteCall::Type)) return 0;
    const Instance* instance = find(handle);
    return instance ? instance->file.type : DTE_TYPE_NONE;
}

int dteTweak_AccessTag(DarkTreeHandle handle, const char* name) {
    record(DteCall::TweakAccessTag, handle, name);
    if (faulted(DteCall::TweakAccessTag)) return 0;
    const int index = tweakIndex(find(handle), name);
    return index < 0 ? -1 : firstTweakTag + index;
}

int dteTweak_Type(DarkTreeHandle handle, const char* name) {
    record(DteCall::TweakType, handle, name);
    if (faulted(DteCall::TweakType)) return 0;
    const Instance* instance = find(handle);
    const int index = tweakIndex(instance, name);
    return index < 0 ? 0 : instance->file.tweaks[index].kind;
}

void dteEvaluate(float* result, DarkTreeHandle handle, const DarkTreeEvalInput* input, const DarkTreeTweakValue* tweaks,
                 int count) {
    const Instance* instance = find(handle);
    if (recording.load(std::memory_order_relaxed)) {
        DteCallRecord r;
        r.call = DteCall::Evaluate;
        r.handle = handle;
        r.input = *input;
        for (int i = 0; i < count; ++i) {
            DteTweakRecord t;
            t.tag = tweaks[i].tag;
            const int index = t.tag - firstTweakTag;
            const bool colour = instance && index >= 0 && index < instance->file.tweakCount &&
                                instance->file.tweaks[index].kind == DTE_TWEAK_COLOR;
            // The value is copied because the record outlives the caller's pointer. A colour is
            // three floats, 12 bytes; other kinds, unknown tags and unknown handles are read as 4
            // bytes.
            std::memcpy(t.value, tweaks[i].value, colour ? 12 : 4);
            r.tweaks.push_back(t);
        }
        record(std::move(r));
    }
    // Zeroed before the fault check, so the result is defined even when an injected fault throws.
    result[0] = result[1] = result[2] = 0.0f;
    if (faulted(DteCall::Evaluate) || !instance || input->channel < 0 || input->channel >= dte::MaterialFile::maxChannels)
        return;
    const dte::Channel& c = instance->file.channels[input->channel];
    if (!c.defined) return;
    const float* p = input->point;
    // One offset, linear in the point, is added to every component. Value 0.2 with gradient (0.5,
    // 0, 0) at x = 2 gives 1.2.
    const float offset = c.gradient[0] * p[0] + c.gradient[1] * p[1] + c.gradient[2] * p[2];
    for (int i = 0; i < c.count; ++i) result[i] = c.value[i] + offset;
}

void dteDestroy(DarkTreeHandle handle) {
    record(DteCall::Destroy, handle);
    faulted(DteCall::Destroy);
    if (handle < 1 || handle > maxInstances) return;
    std::lock_guard<std::mutex> hold(stateLock);
    // Emptying the slot before the delete makes a second destroy a no-op. Evaluations on the
    // handle must have finished, as they hold the bare pointer without a lock.
    delete instances[handle - 1].exchange(nullptr);
}

// --- Test hook ------------------------------------------------------------------------------

void dteTestRecord(bool on) { recording = on; }

// Returns a copy made under the lock, so later calls do not alter what the caller holds.
std::vector<DteCallRecord> dteTestCalls() {
    std::lock_guard<std::mutex> hold(recordLock);
    return records;
}

void dteTestInject(DteCall call, DteFault fault) {
    // The fault stays in force for each later call of that kind until it is replaced or reset.
    if (call < DteCall::Count) faults[int(call)] = int(fault);
}

// Frees every instance, so handles still held become unknown, and dteCreate answers 0 until
// dteInitialize runs again. The inner block releases recordLock before stateLock is taken, so the
// two are not held together.
void dteTestReset() {
    {
        std::lock_guard<std::mutex> hold(recordLock);
        records.clear();
        recording = false;
    }
    for (std::atomic<int>& f : faults) f = int(DteFault::None);
    std::lock_guard<std::mutex> hold(stateLock);
    initialised = false;
    componentFolders.clear();
    for (std::atomic<Instance*>& slot : instances) delete slot.exchange(nullptr);
}

int dteTestLiveInstances() {
    std::lock_guard<std::mutex> hold(stateLock);
    int n = 0;
    for (const std::atomic<Instance*>& slot : instances) n += slot.load() ? 1 : 0;
    return n;
}

const char* dteCallName(DteCall call) {
    // Indexed by the enum value, so the order must follow DteCall.
    static const char* const names[] = {"dteInitialize", "dteComponentLibsAdd", "dteComponentLibsRebuild",
                                        "dteCreate",     "dteLoad",             "dteType",
                                        "dteTweak_AccessTag", "dteTweak_Type", "dteEvaluate",
                                        "dteDestroy"};
    return call < DteCall::Count ? names[int(call)] : "";
}
