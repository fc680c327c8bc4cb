// The environment-geometry record that SettingsEnvironment adds to the sequence data when the
// scene announces environment objects: it owns the ray server into which the core puts those
// objects' geometry, builds it when the last expected object has reported, and composites the
// geometry's hits along a ray that left the scene, front to back, over the background.
#pragma once

#include "qutils/IntersectionData.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneCollector.h"
#include "settings/rayserver/DefaultRayServer.h"

namespace QUtils {

class BackgroundMap;
class QuilSequenceData;
class ThreadManager;

class SquenceDataEnvironmentGeometryImpl : public SequenceDataEnvironmentGeometry {
public:
    // expected: the number of environment objects; sequence may be null.
    SquenceDataEnvironmentGeometryImpl(int expected, QuilSequenceData* sequence);
    ~SquenceDataEnvironmentGeometryImpl() override;
    SquenceDataEnvironmentGeometryImpl(const SquenceDataEnvironmentGeometryImpl&) = delete;
    SquenceDataEnvironmentGeometryImpl& operator=(const SquenceDataEnvironmentGeometryImpl&) = delete;

    RayServerInterface* getRayServer() override { return server; }
    // Counts the report; the report that reaches the expected count builds the server.
    void objectReported() override;
    void intersectEnvironment(QuilContext& context) override;
    // Frees the frame's geometry (frame end): the count starts again at 0.
    void reset();

    int expectedCount() const { return expected; }
    int reportedCount() const { return reported; }

private:
    DefaultRayServer* server;
    int expected;
    int reported = 0;
    int threadCount;
    ThreadManager* threadManager;
    BackgroundMap* background;
    QuilSequenceData* sequence;
};

// Receives the hits of one escaping ray: shades each in the child context and composites it
// over what lies in front; says whether the ray goes on.
class EnvironmentIntersectCallback : public RayServerCallback {
public:
    // The limits come from the sequence data's options (null: the options' defaults).
    EnvironmentIntersectCallback(QuilContext& child, QuilSequenceData* sequence);
    int onIntersection(RayServerRay& ray, int result, int hitIndex) override;

    // What lies in front, composited so far.
    Color color;
    Color transparency{1.0f, 1.0f, 1.0f};
    Color alpha;
    Color alphaTransparency{1.0f, 1.0f, 1.0f};

private:
    IntersectionData data;
    QuilContext& child;
    float cutoff;
    int maxLevels;
};

}  // namespace QUtils
