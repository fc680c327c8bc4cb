// BRDFSampled: a reflective material whose reflectance is a measured BRDF stored in a bitmap
// (SampledTable). At every frame begin it checks the bitmap's layout and rebuilds the
// importance representation of the table; each hit gets a pooled SampledBSDF.
#pragma once

#include "materials/brdfs/common/SimpleBSDF.h"
#include "materials/brdfs/sampled/FactoredImportance.h"
#include "materials/brdfs/sampled/SampledBSDF.h"
#include "qutils/Parameters.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class BRDFSampledPlugin : public SimpleBSDF<SampledBSDF> {
public:
    explicit BRDFSampledPlugin(QuilPluginDesc* desc);

    // The 16 parameters in listing order.
    static QuilParameterListDesc* parameters();

    // The core's frame begin, then the table's layout and the importance build; problems are
    // written to the renderer's log as warnings.
    void frameBegin(QuilRenderer* renderer) override;
    void initBSDF(QuilContext& sc, Element* element, int flags) override;

private:
    // The local frame of the hit around normal n (x towards the object's z axis) and its inverse.
    static void buildFrame(QuilContext& sc, const Vector& n, SampledBSDF& s);

    SampledTable sampledTable;
    PhongLobeFit lobeFit{sampledTable};
    FactoredImportance importance{lobeFit};

    Color color{1.0f, 1.0f, 1.0f};
    Color transparency{0.5f, 0.5f, 0.5f};
    float cutoff = 0.01f;
    int subdivs = 8;
    int backSideOn = 0;
    TextureInterface* colorTex = nullptr;
    TextureInterface* transparencyTex = nullptr;
    float colorTexMult = 1.0f;
    float transparencyTexMult = 1.0f;
    PluginBase* bitmapPlugin = nullptr;
    int nSamplesDTheta = 0;
    int nSamplesDPhi = 1;
    int importanceOn = 1;
    int resolution = 32;
    int viewTerms = 4;
    int halfTerms = 2;
};

}  // namespace QUtils
