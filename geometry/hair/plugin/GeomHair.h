// Procedural fur over the triangles of another geometry plug-in's mesh. The plug-in holds the
// fur's parameters, reads the face and area lists at each frame begin, keeps one shading context
// per render thread for the texture look-ups at hair roots, and makes one GeomHairInstance per
// scene node (none without a mesh that gives its mesh information).
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "framework/plugin/RefArray.h"
#include "geometry/mesh/MeshInfo.h"
#include "qutils/IntersectionData.h"
#include "qutils/StaticGeometry.h"
#include "qutils/TextureInterfaces.h"

class GeomHairPlugin : public QUtils::QuilStaticGeomSource {
public:
    explicit GeomHairPlugin(QUtils::QuilPluginDesc* desc);
    ~GeomHairPlugin() override;

    PluginInterface* getInterface(InterfaceID id) override;
    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    QUtils::QuilStaticGeometry* newInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                                            int nodeValue1, QUtils::InstanceRegistrar* registrar,
                                            PluginBase* lightList, const QUtils::TraceTransform& baseTransform,
                                            int nodeValue2, const char* userAttributes,
                                            int primaryVisible) override;
    void deleteInstance(QUtils::QuilStaticGeometry* instance) override;

    // The shading context of the calling render thread, cleared for a new look-up, and the hit
    // record it will be given (entry 0 for a thread index the renderer does not report or that
    // lies outside the contexts).
    QUtils::QuilContext* rootContext(QUtils::IntersectionData*& record);

    int threadContextCount = 0;
    QUtils::QuilContext** threadContexts = nullptr;
    QUtils::IntersectionData* threadRecords = nullptr;
    QUtils::QuilRenderer* renderer = nullptr;
    PluginBase* mesh = nullptr;
    MeshInfoInterface* meshInfo = nullptr;
    float lengthBase = 100.0f, thicknessBase = 0.01f, gravityBase = 10.0f;
    QUtils::Vector gravityVector{0.0f, 1.0f, 0.0f};
    float dirVar = 0.0f, lengthVar = 0.0f, thicknessVar = 0.0f, gravityVar = 0.0f, bend = 0.0f, taper = 0.0f;
    int hairSides = 3, hairKnots = 8, distribution = 0, perFace = 10;
    float perArea = 10.0f;
    int flatNormals = 0, mapChannel = 0;
    QUtils::RefArray<int> faceList;
    int fixedAreas = 0;
    QUtils::RefArray<float> areaList;
    QUtils::TextureInterface* bendDirectionTex = nullptr;
    QUtils::TextureInterface* initialDirectionTex = nullptr;
    QUtils::TextureFloatInterface* lengthTex = nullptr;
    QUtils::TextureFloatInterface* thicknessTex = nullptr;
    QUtils::TextureFloatInterface* gravityTex = nullptr;
    QUtils::TextureFloatInterface* bendTex = nullptr;
    QUtils::TextureFloatInterface* densityTex = nullptr;

    // The largest knot and side counts of a hair that the plug-in grows; larger values are cut
    // to them (and perFace to kMaxHairsPerFace), said once to the debug output.
    static constexpr int kMaxHairKnots = 256;
    static constexpr int kMaxHairSides = 256;

private:
    void releaseContexts();
    void capSizes();
    bool sizesCutSaid = false;
    void lookUpMeshInfo();
    struct FloatTextureField {
        const char* name;
        QUtils::TextureFloatInterface* GeomHairPlugin::*field;
    };
    typedef FloatTextureField FloatTextureFields[5];
    // The float-texture parameters and the fields they bind to.
    static const FloatTextureFields& floatTextureFields();
};

// The descriptor embeds the parameter description it fills when the library loads.
class GeomHairPluginDesc final : public UserPluginDesc<GeomHairPlugin> {
public:
    GeomHairPluginDesc();

private:
    QUtils::QuilParameterListDesc params;
};
