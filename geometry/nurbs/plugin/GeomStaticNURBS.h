// "GeomStaticNURBS": a NURBS surface with trimming curves. The plug-in keeps, for the current
// frame, one keyframe of the surface per motion-sample time (read once however many instances
// ask for it), the surface settings and trims (read with the frame's first keyframe), and one
// shading cache table per render thread; it makes one StaticNurbsInstance per scene node.
#pragma once

#include "framework/plugin/Table.h"
#include "geometry/nurbs/NurbsKeyframeData.h"
#include "geometry/nurbs/ShadingCacheRecord.h"
#include "geometry/nurbs/TrimData.h"
#include "qutils/StaticGeometry.h"

class GeomStaticNURBS : public QUtils::QuilStaticGeomSource {
public:
    explicit GeomStaticNURBS(QUtils::QuilPluginDesc* desc);
    ~GeomStaticNURBS() override;

    PluginInterface* getInterface(InterfaceID id) override;

    // Render begin makes one cache table per render thread; frame begin empties them (making
    // them anew when the thread count changed); render end frees them.
    void renderBegin(QUtils::QuilRenderer* renderer) override;
    void renderEnd(QUtils::QuilRenderer* renderer) override;
    void frameBegin(QUtils::QuilRenderer* renderer) override;
    // Forgets the frame's keyframes; their records are refilled by the next frame.
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    QUtils::QuilStaticGeometry* newInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                                            int nodeValue1, QUtils::InstanceRegistrar* registrar,
                                            PluginBase* lightList, const QUtils::TraceTransform& baseTransform,
                                            int nodeValue2, const char* userAttributes,
                                            int primaryVisible) override;
    void deleteInstance(QUtils::QuilStaticGeometry* instance) override;

    // The keyframe of exactly this time (a NaN matches none), read on its first request in the
    // frame; the frame's first read also reads the settings and trims. The reference is valid
    // until the frame ends. Not for concurrent use: the instance compile is the only caller.
    NurbsKeyframeData& getKeyframeData(double time);
    int keyframeCount() const { return keyframes.count(); }
    int keyframeCapacity() const { return keyframes.capacity(); }

    // Trims from exactly one source ("trimsComplex", else "trims", else "listTrimCurves"), then
    // the settings, each at time 0.
    void readSurfaceSettings();
    // Trims from TrimmingRegion plug-ins, one record per element that is a region, in order.
    // Without a parameter the trims stay as they are.
    void buildTrimsFromRegions(QUtils::QuilPluginParameter* regions);
    // Trims from a flat list of NURBSCurve plug-ins, islands and holes nested by containment of
    // their control polygons. Without a parameter the trims stay as they are.
    void buildTrimsFromCurves(QUtils::QuilPluginParameter* curves);

    TrimRegionList trims;
    bool settingsRead = false;
    double frameTime = 0.0;
    float flatnessCoef = 0.01f;
    int maxSubdivDepth = 5;
    bool regularSubdiv = false;
    int regularUSteps = 20;  // bound
    int regularVSteps = 20;  // bound
    int uDirectionType = 0;
    int vDirectionType = 0;
    int uDegree = 3;
    int vDegree = 3;
    int threadCount = 0;
    int flipNormals = 0;
    int generateStatic = 0;     // bound
    int primaryVisibility = 1;  // bound to "primary_visibility"
    NurbsShadeCache threadCaches;
    int trimRegionCursor = -1;  // index of the last region the curve-list build filled

private:
    bool fillTrimsFromComplex();
    void readSettings();

    // The frame's keyframes, in the order first asked for. Records are allocated once and kept
    // when the frame ends: slots below keyframeRecords hold one each, also beyond the count.
    QUtils::Table<NurbsKeyframeData*> keyframes{128};
    int keyframeRecords = 0;
};

class GeomStaticNURBSDesc final : public UserPluginDesc<GeomStaticNURBS> {
public:
    GeomStaticNURBSDesc();

private:
    QUtils::QuilParameterListDesc params;
};
