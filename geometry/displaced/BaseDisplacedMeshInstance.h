// The instance base of every mesh whose surface a displacement texture pushes out (displaced
// and subdivision-smoothed meshes). On top of the mesh instance it keeps the displacement
// settings of the frame and answers the displacement functions that generated primitives ask:
// the texture is shaded on the calling render thread's context at the undisplaced face point.
//
// compileGeometry and clearGeometry run on the scene thread; queries run on render threads
// (and 2D sampling threads) at once, each on its own thread index's context, without locks
// and without heap allocation.
#pragma once

#include "framework/plugin/WarnOnce.h"
#include "geometry/displaced/DisplacementFuncs.h"
#include "geometry/displaced/DisplacementSettings.h"
#include "geometry/mesh/BaseInstance.h"

namespace QUtils {

class QuilContext;

// Columns of the inverse of the matrix with columns q (cofactors over the determinant, products
// in double precision, each element rounded to single); false when q is singular.
bool invertFrameColumns(const Vector q[3], Vector columns[3]);

class BaseDisplacedMeshInstance : public BaseMeshInstance,
                                  public StaticDisplacementFunc,
                                  public MovingDisplacementFunc,
                                  public StaticSmoothedDisplacementFunc {
public:
    BaseDisplacedMeshInstance(PluginBase* meshPlugin, PluginBase* geomSource, NodeMaterial* material,
                              BSDFInterface* bsdf, int nodeValue1, InstanceRegistrar* registrar,
                              PluginBase* lightList, const TraceTransform& baseTransform, int nodeValue2,
                              const char* userAttributeText, int primaryVisible);

    // The mesh instance's work, then keeps the renderer (also without a mesh source).
    void compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                         int count) override;
    // The mesh instance's work, then forgets the renderer and the settings. Answers 0.
    int clearGeometry(QuilRenderer* renderer) override;

    // Keeps the frame's settings; displacement is active with a texture or a non-zero shift.
    void setDisplacementSettings(const DisplacementSettings& value);

    // Subdivisions along the world segment a-b: its length over edgeLength, or with
    // viewDependent its size in pixels of the output image over edgeLength; at least 1 and at
    // most maxSubdivs (a segment at the camera gives 1 at once).
    static float computeEdgeRate(const Vector& a, const Vector& b, QuilRenderer* renderer, int viewDependent,
                                 float edgeLength, int maxSubdivs);

    // StaticDisplacementFunc
    Vector& getDisplacement(Vector& out, int threadIndex, int faceIndex, float u, float v,
                            const Vector& worldPoint) override;
    Vector& getNormal(Vector& out, int threadIndex, int faceIndex, float u, float v) override;
    float getWaterLevel(int threadIndex) override { return settings.water_level; }
    float getEdgeRate(const Vector& a, const Vector& b) override;
    int isAborted() override;
    void beginProgress(const char* text) override;
    void endProgress() override;
    int needsPresampling() override { return 1; }
    Vector& getMinDisplacement(Vector& out) override { return out = settings.minDisplacement; }
    Vector& getMaxDisplacement(Vector& out) override { return out = settings.maxDisplacement; }
    int splitsInFour() override { return 1; }

    // MovingDisplacementFunc. With fewer than two motion samples they answer the static queries.
    Vector& getDisplacement(Vector& out, int threadIndex, int faceIndex, float u, float v, const Vector& worldPoint,
                            float time) override;
    Vector& getNormal(Vector& out, int threadIndex, int faceIndex, float u, float v, float time) override;

    // StaticSmoothedDisplacementFunc
    Vector& getDisplacement(Vector& out, int threadIndex, int faceIndex, const float* bary, int unused,
                            SurfacePointProvider* provider) override;

    // The shading normal of a displaced hit at the undisplaced face point with weights bary
    // (world, not normalised): the smooth normal bumped by the texture on the thread's context;
    // the smooth normal alone without a texture. The moving form blends the segment's samples
    // at the time (normalised over the frame's samples).
    Vector displacedNormal(int threadIndex, int faceIndex, const Vector& bary);
    Vector displacedNormal(int threadIndex, int faceIndex, const Vector& bary, float time);

    DisplacementSettings settings;
    QuilRenderer* renderer = nullptr;  // not owned; null outside a compiled frame
    int settingsReady = 0;
    int displacementActive = 0;

protected:
    // The channel frame inverted (columns: the world directions of u, v and w, normalised) and
    // the inverse of the face frame [e1 e2 N] at the context's point of one motion sample, or
    // blended between samples k and k + 1. False when a frame is singular.
    bool getMapChannelFrame(const QuilContext& rc, int sample, Matrix& f);
    bool getMapChannelFrameMoving(const QuilContext& rc, int k, float fraction, Matrix& f);
    bool getFaceFrameInverse(const QuilContext& rc, int sample, Matrix& g);
    bool getFaceFrameInverseMoving(const QuilContext& rc, int k, float fraction, Matrix& g);

private:
    // The thread's context, or null when the renderer keeps none (then no texture is shaded).
    QuilContext* threadContext(int threadIndex);
    // Steps shared by every query after the shader ran: shift, clamps, conversion to the face
    // frame (frames valid) or (0, 0, dn) with one log line (frames singular).
    Vector finishDisplacement(Vector d, bool converted, const Matrix& f, const Matrix& g);
    void logSingularFrame();
    // Motion sample k and the weight of k + 1 at time.
    void intervalAt(float time, int& k, float& fraction) const;

    WarnOnce singularFrameLogged;
};

}  // namespace QUtils
