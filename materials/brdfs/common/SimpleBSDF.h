// The base of the BSDF plug-ins that hand out one kind of sampler per shading point. It keeps
// one pool of PoolElement<T> per render thread: newBSDF takes an element from the calling
// thread's pool and has the concrete plug-in fill it (initBSDF), deleteBSDF puts it back on that
// pool's free list. Neither takes a lock, and once a pool is warm neither allocates.
//
// T is the sampler: BRDFSampler as its first base and BSDFSampler as its second. Elements are
// recycled without being cleared (initBSDF writes every field its sampler's operations read)
// and freed all at once at render end without running a destructor, so a sampler must own
// nothing.
#pragma once

#include "framework/plugin/ObjectPool.h"
#include "materials/main/core/QuilBSDF.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/Samplers.h"

namespace QUtils {

template <class T>
class SimpleBSDF : public QuilBSDF {
public:
    typedef PoolElement<T> Element;
    typedef ObjectPoolArray<Element> Pools;

    explicit SimpleBSDF(QuilPluginDesc* desc) : QuilBSDF(desc) {}
    ~SimpleBSDF() override { pools.freeMem(); }

    // One pool per render thread of the renderer; an earlier array is freed first.
    void renderBegin(QuilRenderer* renderer) override { pools.init(renderer ? renderer->getNumRenderThreads() : 0); }
    // Every pool and element freed; newBSDF answers null until the next render begin.
    void renderEnd(QuilRenderer*) override { pools.freeMem(); }

    // Null before render begin, after render end, or for a thread index outside the pools.
    BSDFSampler* newBSDF(QuilContext& sc, int flags) override {
        Element* element = pools.take(sc.threadIndex);
        if (!element) return nullptr;
        initBSDF(sc, element, flags);
        return element;
    }
    // Gives a sampler back to the calling thread's pool (the thread that took it); null is
    // ignored.
    void deleteBSDF(QuilContext& sc, BSDFSampler* bsdf) override {
        if (bsdf) pools.giveBack(sc.threadIndex, static_cast<Element*>(bsdf));
    }

    // Fills the element for the hit: every field that the sampler's operations read. flags are
    // newBSDF's. Called with an element just taken from the pool; the element is not kept.
    virtual void initBSDF(QuilContext& sc, Element* element, int flags) = 0;

    // The pools, for inspection.
    const Pools& samplerPools() const { return pools; }

private:
    Pools pools;
};

}  // namespace QUtils
