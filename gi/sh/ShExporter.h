// The spherical-harmonics exporter: a renderer replacement that bakes precomputed radiance
// transfer of mesh objects and writes it to .qush scene files and/or XML documents. Its settings
// plug-in fills `settings` and installs it in the sequence data (renderer kind 1); the core then
// calls beginFrame, which bakes and writes everything, and endFrame, which frees the results.
//
// For every sample point (a vertex, or a normal slot) it projects onto the SH basis, over the
// N = subdivs^2 jittered sphere directions d with weight 4 / N:
// - occlusion: V(d) * max(0, n . d) / pi (V = 1 where the ray escapes);
// - interreflection bounces: the diffuse colour of the hit times the hit surface's previous
//   bounce transfer (interpolated at the hit), times the cosine; traced anew, or replayed from
//   the hits the occlusion pass recorded.
//
// Modes: 0 the settings' node only, occlusion; 1 every "Node" of the scene with mesh geometry,
// occlusion; 2 every node bounces, the last bounce and the output for the selected node only;
// 3 every node, occlusion and bounces.
//
// The passes run on the sequence's render threads through its thread manager; each thread
// adds into rows of its own, merged in thread order after the pass, so a result depends on the
// thread count only through float rounding. After an abort, and after a scene bake that finds
// no object, nothing is written and an earlier file is left as it was. A settings value below its minimum (bands, subdivs below 1) bakes
// nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "gi/sh/ShBasisTable.h"
#include "gi/sh/ShMeshData.h"
#include "qutils/LightManager.h"
#include "qutils/Types.h"
#include "tools/descdump/CharString.h"

class MeshInfo;

namespace QUtils {

class ProgressCallback;
class QuilContext;
class QuilRenderer;
class QuilSequenceData;
struct IntersectionData;

struct ShExportSettings {
    int mode = 0;           // 0 to 3 (above)
    int order = 0;          // highest band, bands - 1
    int subdivs = 1;        // subdivs^2 directions
    int bounces = 0;        // modes 2 and 3
    float rayBias = 0.0f;   // ray origins move this far along the offset normal
    int perNormal = 0;
    int hitRecording = 0;   // modes 2 and 3: replay the occlusion hits in the bounces
    int objectSpace = 0;    // modes 0 and 2: coefficients in the node's own frame
    CharString fileName;    // without extension
    int fileFormat = 2;     // 0 XML only, 1 .qush only, 2 both
    const char* nodeName = "";  // the settings' node ("" without one)
    MeshInfo* nodeMesh = nullptr;  // its prepared mesh, or null
    Transform nodeTransform{1};
};

class ShExporter : public QuilGlobalLightManager {
public:
    ShExporter();
    ~ShExporter() override;
    ShExporter(const ShExporter&) = delete;
    ShExporter& operator=(const ShExporter&) = delete;

    void beginFrame(QuilRenderer* renderer) override;
    void endFrame(QuilRenderer* renderer) override;
    Color eval(QuilContext&, BRDFSampler&) override { return Color(0.0f, 0.0f, 0.0f); }
    Color getDiffuseLighting(QuilContext&) override { return Color(0.003921569f, 0.003921569f, 0.003921569f); }
    int weightsLightSamples(const QuilContext&) override { return 0; }

    ShExportSettings settings;

    // The results of the last bake, until endFrame: the sample directions, the bake objects in
    // table order (scene bakes) and the node's sample points and occlusion (mode 0).
    int getNumDirections() const { return int(directions.size()); }
    const Vector* getDirections() const { return directions.data(); }
    int getNumCoeffs() const { return numCoeffs; }
    int getNumObjects() const { return int(objects.size()); }
    const ShMeshData& getObject(int index) const { return *objects[index]; }
    int getSelectedIndex() const { return selectedIndex; }
    const ShSamplePoints& getNodePoints() const { return nodePoints; }
    const float* getNodeOcclusion() const { return nodeOcclusion.get(); }
    bool wasAborted() const { return aborted.load(); }

private:
    friend class FillShMesh;
    friend class ShPassJob;
    enum class Pass { Occlusion, TracedBounce, ReplayedBounce };

    bool prepareDirections();
    // Both answer whether there is output to write.
    bool nodeBake();
    bool sceneBake();
    void bakeOcclusion(ShMeshData& object);
    void bakeBounces();
    void writeOutput();
    void report(const char* format, const char* argument);
    void refuse(const char* message);
    bool tablesFit();

    // The passes (ShBakePasses.cpp).
    // Runs one pass over the points on the render threads and adds its sums (channels floats
    // per coefficient) into target; hits: the object whose hit storage the pass writes or reads.
    void runPass(Pass pass, const ShSamplePoints& points, float* target, int channels, ShMeshData* hits,
                 const char* text);
    void passWorker(Pass pass, int thread, int threadCount, int* doneCounter);
    void occlusionStep(int thread, int point, int direction, QuilContext& rc, const Vector& origin);
    void tracedBounceStep(int thread, int point, int direction, QuilContext& rc, const Vector& origin);
    void replayedBounceStep(int thread, int point, int direction, const Vector& origin);
    int traceDirection(QuilContext& rc, const Vector& origin, const Vector& dir, IntersectionData& hit);
    int findObject(QuilContext& rc) const;
    bool hitDiffuse(QuilContext& rc, const IntersectionData& hit, Color& diffuse);
    void addBounce(int thread, int point, int object, int face, const float weights[3], float factor,
                   const Color& diffuse);
    bool checkAbort();

    QuilRenderer* renderer = nullptr;
    QuilSequenceData* sequence = nullptr;
    ProgressCallback* progress = nullptr;

    int numCoeffs = 0;
    float weight = 0.0f;
    ShBasisTable basis;
    std::vector<Vector> directions;
    std::vector<std::unique_ptr<ShMeshData>> objects;  // sorted by object ID
    int selectedIndex = -1;
    ShSamplePoints nodePoints;  // mode 0
    std::unique_ptr<float[]> nodeOcclusion;
    std::atomic<bool> aborted{false};

    // The running pass: the current object's points, its hit storage, where its threads add.
    const ShSamplePoints* passPoints = nullptr;
    ShMeshData* passHits = nullptr;
    std::vector<QuilContext*> contexts;        // per thread
    std::vector<std::vector<float>> partials;  // per thread: what it added, merged after the pass
    std::vector<std::vector<float>> scratch;   // per thread: one interpolated transfer vector
    std::vector<uint64_t> readCursors;         // per thread: next record to replay
};

}  // namespace QUtils
