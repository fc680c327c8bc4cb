// Spawned contexts and shadow rays of the stand-in core.
#include <memory>
#include <mutex>
#include <vector>

#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace QUtils {

namespace {

// The calling thread's spawned contexts. It grows by one context when every context it owns
// is out, and keeps room in its free list for all of them, so that a release never allocates.
class SpawnStack {
public:
    QuilContext* take() {
        if (!free.empty()) {
            QuilContext* context = free.back();
            free.pop_back();
            return context;
        }
        owned.emplace_back(new OwnLines);
        free.reserve(owned.size());
        return &owned.back()->context;
    }
    void giveBack(QuilContext* context) { free.push_back(context); }

private:
    // A context on cache lines of its own: a stack's contexts are written on every spawn, and
    // the heap may place them beside the contexts of other threads' stacks.
    struct alignas(64) OwnLines {
        QuilContext context;
    };
    std::vector<std::unique_ptr<OwnLines>> owned;
    std::vector<QuilContext*> free;
};

// Stacks of threads that ended, kept for threads that start later: a new thread adopts one
// (taking the lock once in its life), so a new render thread allocates nothing either.
std::mutex retiredLock;
std::vector<std::unique_ptr<SpawnStack>>& retiredStacks() {
    static std::vector<std::unique_ptr<SpawnStack>> stacks;
    return stacks;
}

class ThreadStack {
public:
    SpawnStack& get() {
        if (!stack) stack = adopt();
        return *stack;
    }
    ~ThreadStack() {
        if (!stack) return;
        std::lock_guard<std::mutex> hold(retiredLock);
        retiredStacks().emplace_back(stack);
    }

private:
    static SpawnStack* adopt() {
        std::lock_guard<std::mutex> hold(retiredLock);
        std::vector<std::unique_ptr<SpawnStack>>& stacks = retiredStacks();
        if (stacks.empty()) return new SpawnStack;
        SpawnStack* stack = stacks.back().release();
        stacks.pop_back();
        return stack;
    }
    SpawnStack* stack = nullptr;
};

thread_local ThreadStack threadStack;

}  // namespace

int QuilContext::nextRaySerial() {
    thread_local int last = 0;
    last = last == 0x7fffffff ? 1 : last + 1;
    return last;
}

QuilContext* QuilContext::newSpawnContext(int kind, const Color& weight, int value, const Vector& spawnVec) {
    QuilContext* spawned = threadStack.get().take();
    *spawned = *this;
    spawned->parent = this;
    spawned->raySerial = nextRaySerial();
    spawned->spawnKind = kind;
    spawned->spawnWeight = weight;
    spawned->spawnValue = value;
    spawned->rayFlags = value;
    spawned->spawnVector = spawnVec;
    spawned->rayOrigin = shadePoint;
    spawned->rayDir = spawned->raySpan = Vector();
    spawned->rayStart = spawned->rayEnd = 0.0;
    spawned->skipTag = hitInfo.hitID;
    spawned->shadowOpacity = Color();
    spawned->samplingValues[0] = spawned->samplingValues[1] = 0.0f;
    spawned->fragment = nullptr;
    spawned->fragments = nullptr;
    spawned->resultOptions = 0;
    spawned->resultFlags = 0;
    spawned->mtlResult = MaterialResult();
    return spawned;
}

void QuilContext::releaseContext(QuilContext* spawned) {
    if (spawned == this) {
        clear();
        return;
    }
    if (spawned) threadStack.get().giveBack(spawned);
}

void QuilContext::setRay(const TracePoint& origin, const Vector& dir, const Vector& span, double start,
                         double end) {
    rayOrigin = origin;
    rayDir = dir;
    raySpan = span;
    rayStart = start;
    rayEnd = end;
}

void QuilContext::traceUnitRay(const TracePoint& origin, const Vector& span, double start, double end) {
    setRay(origin, normalize(span), span, start, end);
    shadowOpacity = occluder ? occluder->opacity(*this) : Color();
}

}  // namespace QUtils
