// MtlWrapper: a material that wraps a base material for compositing. It publishes per-object
// surface properties (WrapperParams) on every context it shades or makes a BSDF for; on rays
// that see it as a matte it shows what lies behind the object, keeps only the base material's
// reflections and refractions and darkens the background by the shadows falling on it; on
// every other ray the base material shades.
#pragma once

#include <memory>

#include "framework/plugin/ObjectPool.h"
#include "framework/plugin/QuilPlugin.h"
#include "framework/plugin/Table.h"
#include "materials/brdfs/wrapper/MatteBSDF.h"
#include "materials/brdfs/wrapper/MatteFragmentManager.h"
#include "materials/brdfs/wrapper/WrapperParams.h"
#include "materials/main/core/RTMtlInterface.h"

namespace QUtils {

class TextureInterface;
class TextureFloatInterface;

class MtlWrapper : public QuilMaterial, public RTMtlInterface {
public:
    explicit MtlWrapper(QuilPluginDesc* desc);
    ~MtlWrapper() override;

    // The parameters both wrapper plug-ins register.
    static QuilParameterListDesc* parameters();

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;

    int shade(QuilContext& sc) override;
    int shadeExtra(QuilContext& sc) override;
    // Null without a base material, before render begin or for a thread without a pool.
    BSDFSampler* newBSDF(QuilContext& sc, int flags) override;
    void deleteBSDF(QuilContext& sc, BSDFSampler* bsdf) override;

    int emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                         OCLData& data) override;

    typedef PoolElement<MatteBSDF> PooledSampler;
    const ObjectPoolArray<PooledSampler>& samplerPools() const { return pools; }
    // The fragment manager of a render thread; null outside the render threads.
    MatteFragmentManager* fragmentManager(int thread) const;
    const WrapperParams& surfaceProperties() const { return params; }

protected:
    static constexpr int giRayFlag = 0x10;
    // The result of a wrapper that has no base material: opaque black.
    static void setOpaqueBlack(QuilContext& sc);

private:
    // The ray sees this object as a matte (not a shadow ray; a camera ray or every ray with
    // matte_for_secondary_rays).
    bool matteActive(const QuilContext& sc) const;
    // The ray comes from another matte object and this one must not show it anything.
    bool seenFromOtherMatte(const QuilContext& sc) const;
    static bool goesToBase(const QuilContext& sc);
    void shadeBase(QuilContext& sc);
    void applyAlphaContribution(QuilContext& sc) const;
    void shadeMatte(QuilContext& sc, MatteFragmentManager& manager);
    void shadeBaseReflections(QuilContext& sc, MatteFragmentManager& manager);
    // shadowMult of the matte shading; adds what lights add beyond their unshadowed share to
    // the result colour.
    Color shadowMultiplier(QuilContext& sc);
    void shadeMayaBackground(QuilContext& sc, float alpha);
    bool mayaTraceAllowed(const QuilContext& sc) const;

    WrapperParams params;
    PluginBase* baseMaterial = nullptr;
    MaterialInterface* baseShader = nullptr;
    BSDFInterface* baseBSDFs = nullptr;
    int matteForSecondaryRays = 0;
    int mayaBackgroundCompatibility = 0;
    TextureFloatInterface* alphaContributionTex = nullptr;
    TextureFloatInterface* shadowBrightnessTex = nullptr;
    TextureInterface* reflectionFilterTex = nullptr;
    int alphaTexSet = 0;
    int brightnessTexSet = 0;
    int traceDepth = -1;
    ObjectPoolArray<PooledSampler> pools;
    // Channel indices of the "channels" list, collected at render begin for the core.
    Table<int> channels{100};
    std::unique_ptr<MatteFragmentManager[]> managers;
    int numManagers = 0;
};

}  // namespace QUtils
