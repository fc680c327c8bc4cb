// BRDFQuilMtl, the renderer's main material: diffuse, reflection and refraction layers over
// one of four reflection models (brdf_type 0 Phong, 1 Blinn, 2 Ward, 3 the renderer's own),
// with Fresnel, anisotropy, dispersion, absorption fog and translucency. It hands the core a
// pooled layered BRDF per shading point, is the medium behind its own surface, and writes its
// OpenCL description.
#pragma once

#include "framework/plugin/ObjectPool.h"
#include "framework/plugin/Table.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/QuilBSDF.h"
#include "materials/main/core/RTMtlInterface.h"
#include "qutils/MaterialServices.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

// A colour channel or texture value clamped to [0, 1]: above 1 gives 1, anything else max(v, 0).
inline float clampUnit(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

// The medium behind the material's surface. Not reachable through interface lookup: the core
// meets it only through the BSDFs' getVolume.
class MtlVolume : public QuilVolume {};

class BRDFQuilMtl : public QuilBSDF, public MtlVolume, public RTMtlInterface {
public:
    explicit BRDFQuilMtl(QuilPluginDesc* desc);
    ~BRDFQuilMtl() override;

    // 0x77C0A07E the GPU interface, 0x77770020 the BSDF part, 0x7776FFFF the parameter
    // interface (high word 0); any other ID goes to the interface list.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;

    // Null for a brdf_type outside 0 to 3, before render begin, or for a thread without a pool.
    BSDFSampler* newBSDF(QuilContext& sc, int flags) override;
    void deleteBSDF(QuilContext& sc, BSDFSampler* bsdf) override;

    int sampleSegment(QuilContext& sc) override;
    float getIOR(QuilContext& sc) override;
    float getMaxTransmittance(QuilContext& sc) override;

    int emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                         OCLData& data) override;

    typedef PoolElement<PhongBRDF> PooledPhong;
    typedef PoolElement<BlinnBRDF> PooledBlinn;
    typedef PoolElement<WardBRDF> PooledWard;
    typedef PoolElement<TheQuilBRDF> PooledTheQuil;

private:
    void fillHitParams(QuilContext& sc, LayeredBRDFParams& record, float opacity, int firstFlag);
    // The pooled element's sampler part and record for this thread; null as newBSDF answers.
    LayeredBRDFBase* takeElement(int thread);
    void freePools();
    void absorbSegment(QuilContext& sc, double distance);

    // The OpenCL items (BRDFQuilMtlShader.cpp).
    int emitDescriptor(const char* target, ShaderSource& source, OCLData& data);
    int emitInitBRDF(const char* target, ShaderSource& source, OCLData& data);
    int emitEvalBRDF(const char* resultVar, ShaderSource& source);
    int emitTraceForward(const char* resultVar, ShaderSource& source);
    int emitTextureColor(PluginInterface* texture, const char* resultVar, ShaderSource& source, OCLData& data,
                         bool comments);
    void emitGlossiness(const char* name, PluginInterface* texture, const char* target, ShaderSource& source,
                        OCLData& data, bool spacedReset);
    GpuInstanceNumber instanceNumber() const { return gpuInstanceNumber(getInstanceID()); }

    // Bound parameters, in binding order.
    TextureFloatInterface* opacity = nullptr;
    TextureInterface* diffuse = nullptr;
    TextureFloatInterface* roughness = nullptr;
    int brdf_type = 1;
    TextureInterface* reflect = nullptr;
    TextureFloatInterface* reflect_glossiness = nullptr;
    TextureFloatInterface* hilight_glossiness = nullptr;
    TextureFloatInterface* fresnel_ior = nullptr;
    int hilight_glossiness_lock = 1;
    int reflect_subdivs = 8;
    int reflect_trace = 1;
    int fresnel = 0;
    int reflect_depth = 5;
    Color reflect_exit_color;
    int fresnel_ior_lock = 1;
    float hilight_soften = 0.0f;
    float reflect_dim_distance = 1e18f;
    int reflect_dim_distance_on = 0;
    float reflect_dim_distance_falloff = 0.0f;
    TextureFloatInterface* anisotropy = nullptr;
    TextureFloatInterface* anisotropy_rotation = nullptr;
    int anisotropy_derivation = 0;
    int anisotropy_axis = 2;
    PluginBase* anisotropy_uvwgen = nullptr;
    UVWGenInterface* uvwgen = nullptr;  // the generator of anisotropy_uvwgen, at frame begin

    TextureInterface* refract = nullptr;
    TextureFloatInterface* refract_ior = nullptr;
    TextureFloatInterface* refract_glossiness = nullptr;
    int refract_subdivs = 8;
    int refract_trace = 1;
    int refract_depth = 5;
    Color refract_exit_color;
    int refract_exit_color_on = 0;
    int refract_affect_alpha = 0;
    int refract_affect_shadows = 0;
    int dispersion_on = 0;
    float dispersion = 50.0f;

    Color fog_color{1.0f, 1.0f, 1.0f};  // at frame begin: the transmittance per unit of distance
    float fog_mult = 1.0f;
    float fog_bias = 0.0f;  // at frame begin: the fog exponent
    int fog_unit_scale_on = 1;
    int translucency = 0;
    TextureInterface* translucency_color = nullptr;
    float translucency_light_mult = 1.0f;
    float translucency_scatter_dir = 0.5f;  // at frame begin: the scatter exponent
    float translucency_scatter_coeff = 0.0f;
    float translucency_thickness = 1e18f;

    int option_double_sided = 1;
    int option_glossy_rays_as_gi = 1;
    float option_cutoff = 0.001f;
    int option_use_irradiance_map = 1;
    int option_energy_mode = 0;
    int option_reflect_on_back = 0;
    int option_fix_dark_edges = 1;
    TextureInterface* environment_override = nullptr;
    int environment_priority = 0;

    ObjectPoolArray<PooledPhong> phongPools;
    ObjectPoolArray<PooledBlinn> blinnPools;
    ObjectPoolArray<PooledWard> wardPools;
    ObjectPoolArray<PooledTheQuil> theQuilPools;

    Table<int> sharedTable{100};

    // Frame values.
    int fogOn = 0;
    int clampColors = 0;
    QuilVolume* volumePtr = nullptr;
};

}  // namespace QUtils
