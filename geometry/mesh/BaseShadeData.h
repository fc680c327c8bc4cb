// Shade data of geometry objects: what a hit answers about its surface. BaseShadeData serves
// every geometry (material, BSDF, lights, node values, user attributes); BaseMeshShadeData adds
// the mesh's map channels, per-face values, chamfered-edge normals and normal derivatives.
// The <0> variant reads motion sample 0; <1> reads the interval from sample i to i+1 and
// blends by the ray time.
//
// Called from render threads: read-only, no locks, no allocation.
#pragma once

#include "geometry/mesh/BaseInstance.h"
#include "qutils/ShadeInterfaces.h"

namespace QUtils {

class BaseShadeData : public BSDFShadeable,
                      public QuilShadeData,
                      public DefaultQuilShadeData,
                      public LightListInterface {
public:
    explicit BaseShadeData(BaseInstance* instance) : instance(instance) {}

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return nullptr; }

    // The node's material shades the hit; without one the core shades through the BSDF.
    int shade(QuilContext& rc) override;
    BSDFSampler* newBSDF(QuilContext& rc, int flags) override;
    void deleteBSDF(QuilContext& rc, BSDFSampler* sampler) override;
    PluginBase* getLightList() override { return instance->lightList; }

    int getNodeValue(int) override { return instance->nodeValue1; }
    int getMaterialValue(int arg) override { return instance->material ? instance->material->query(arg) : 0; }
    int getPrimaryVisibility(int) override { return instance->primaryVisible; }
    int getSecondNodeValue(int) override { return instance->nodeValue2; }
    const char* getUserAttribute(const char* name) override { return instance->getUserAttribute(name); }
    // The key that the geometry source reports as the hit's object, 0 when it reports none.
    int getObjectKey(QuilContext& rc) override;

    // The two parts the core knows a shade data by.
    PluginBase* asShadeable() { return static_cast<Shadeable*>(this); }
    QuilShadeData* asQuilShadeData() { return this; }

protected:
    BaseInstance* instance;
};

template <int Moving>
class BaseMeshShadeData : public BaseShadeData,
                          public MappedSurface,
                          public SurfaceInfoInterface,
                          public ChamferedEdgesInterface,
                          public NormalDerivativesInterface {
public:
    BaseMeshShadeData(int sampleIndex, BaseMeshInstance* instance)
        : BaseShadeData(instance), sampleIndex(sampleIndex) {}

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return nullptr; }

    Transform getUVWTransform(const QuilContext& rc, int channel) override;
    Vector getUVW(const QuilContext& rc, int channel) override;
    float getUVWWeight(const QuilContext& rc, int channel) override;

    int getMaterialID(const QuilContext& rc) override;
    int getSecondFaceValue(const QuilContext& rc) override;
    int getEdgeVisibility(const QuilContext& rc) override;
    StaticBox getBoundingBox(const QuilContext& rc) override;

    Vector getChamferNormal(const QuilContext& rc, float radius, int blend) override;
    void getNormalDerivatives(const QuilContext& rc, Vector& d1, Vector& d2) override;

    int getSampleIndex() const { return sampleIndex; }

private:
    BaseMeshInstance* meshInstance() const { return static_cast<BaseMeshInstance*>(instance); }
    // Weight of sample i + 1 at the context's ray time.
    float blendFraction(const QuilContext& rc) const;

    int sampleIndex;
};

// Weight of the interval's end sample i + 1 at normalised ray time tau: (n - 1) tau - i, in
// single precision.
inline float intervalFraction(int sampleCount, int i, double tau) {
    return float(sampleCount - 1) * float(tau) - float(i);
}

extern template class BaseMeshShadeData<0>;
extern template class BaseMeshShadeData<1>;

}  // namespace QUtils
