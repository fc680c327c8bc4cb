// "MtlObjBBox": a material that records a bounding box (its parameters) for each shading point in
// the render-wide cache "EXT_MTL_OBJ_BBOX_CACHE" and then hands the shading to its base material.
// The first such material of a render owns the cache: it creates and lists it at render begin,
// empties it at each of its frame begins and removes it at render end; the others write into it.
#include "maxcompat/textures/MtlObjBBox.h"

#include "maxcompat/textures/MtlObjBBoxCache.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

namespace {

class MtlObjBBox : public QuilMaterial {
public:
    explicit MtlObjBBox(QuilPluginDesc* desc) : QuilMaterial(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("base_mtl", &baseMtl);
        list->setParamCache("bbox_min", &bboxMin);
        list->setParamCache("bbox_max", &bboxMax);
    }
    ~MtlObjBBox() override { delete ownCache; }

    void renderBegin(QuilRenderer* renderer) override {
        releaseCache(renderer);
        if (!renderer || renderer->getInterface(MtlObjBBoxCache::interfaceID)) return;
        ownCache = new MtlObjBBoxCache;
        ownCache->reset(renderer);
        renderer->addInterface(ownCache, 0);
    }

    void renderEnd(QuilRenderer* renderer) override { releaseCache(renderer); }

    void frameBegin(QuilRenderer* renderer) override {
        QuilPluginInterface::frameBegin(renderer);
        baseShade = static_cast<MaterialInterface*>(PluginBase::getInterface(baseMtl, InterfaceIDs::Material));
        baseBSDF = static_cast<BSDFInterface*>(PluginBase::getInterface(baseMtl, InterfaceIDs::BSDF));
        if (!ownCache) return;
        if (!ownCache->exists()) ownCache->build(renderer);
        ownCache->clearStamps();
    }

    int shade(QuilContext& rc) override {
        if (!baseShade) {
            rc.mtlResult.color = Color(0.0f, 0.0f, 0.0f);
            rc.mtlResult.alpha = Color(0.0f, 0.0f, 0.0f);
            rc.mtlResult.transparency = Color(1.0f, 1.0f, 1.0f);
            rc.mtlResult.alphaTransparency = Color(0.0f, 0.0f, 0.0f);
            return 0;
        }
        publish(rc);
        return baseShade->shade(rc);
    }

    BSDFSampler* newBSDF(QuilContext& rc, int flags) override {
        if (!baseBSDF) return nullptr;
        publish(rc);
        return baseBSDF->newBSDF(rc, flags);
    }

    void deleteBSDF(QuilContext& rc, BSDFSampler* bsdf) override {
        if (baseBSDF) baseBSDF->deleteBSDF(rc, bsdf);
    }

private:
    // Writes the box for the shading point into the calling thread's table, growing it with
    // empty entries up to the point's index. A thread or index the cache has no table for is
    // skipped.
    void publish(QuilContext& rc) {
        auto* cache = static_cast<MtlObjBBoxCache*>(PluginBase::getInterface(rc.renderer, MtlObjBBoxCache::interfaceID));
        if (!cache || !cache->exists()) return;
        ObjectBoxEntry* entry = cache->slot(rc.threadIndex, rc.shadeIndex);
        if (!entry) return;
        entry->stamp = rc.shadeStamp;
        for (int i = 0; i < 3; ++i) {
            entry->min[i] = bboxMin[i];
            entry->max[i] = bboxMax[i];
        }
    }

    void releaseCache(QuilRenderer* renderer) {
        if (!ownCache) return;
        ownCache->freeMem();
        if (renderer) renderer->removeInterface(ownCache);
        delete ownCache;
        ownCache = nullptr;
    }

    PluginBase* baseMtl = nullptr;
    Vector bboxMin, bboxMax;
    BSDFInterface* baseBSDF = nullptr;
    MaterialInterface* baseShade = nullptr;
    MtlObjBBoxCache* ownCache = nullptr;
};

}  // namespace

MtlObjBBoxDesc::MtlObjBBoxDesc() : MaxPluginDesc(2007110301, "MtlObjBBox", MaxInterfaceSet::PluginOnly) {
    params.addParamPlugin("base_mtl", InterfaceIDs::Material, PARAM_SINGLE, "Base material");
    params.addParamVector("bbox_min", Vector(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Min. coordinates for object bounding box");
    params.addParamVector("bbox_max", Vector(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Max. coordinates for object bounding box");
    publish(params);
}

Plugin* MtlObjBBoxDesc::newPlugin(PluginBase*) { return new MtlObjBBox(this); }
