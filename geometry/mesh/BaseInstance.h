// The node-level bases of geometry objects. BaseInstance keeps what the core hands over for a
// scene node (material, BSDF, lights, node values, registration, base transform, user
// attributes) and, per motion sample of the compiled frame, the time, the object-to-world
// transform, its inverse, the transform back to the base space and the normal matrix.
// BaseMeshInstance adds the source's mesh of each sample, the pairing of samples with equal
// topology, and the reference mesh.
//
// Compile, clear and update run on the scene thread; render threads only read.
#pragma once

#include <cstdint>

#include "geometry/mesh/MeshInfo.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/StaticGeometry.h"
#include "qutils/Types.h"
#include "tools/descdump/CharString.h"
#include "tools/descdump/StringHashTable.h"

namespace QUtils {

class QuilRenderer;

typedef StringHashTable<CharString> UserAttributeTable;

// Parses "name=value;name=value..." into the table. Nothing is trimmed or unquoted; the first
// value of a name wins; an empty name, a second "=" in a value or a ";" inside a name stops
// parsing. Names and values longer than maxAttributeLength characters are cut to that length.
constexpr int maxAttributeLength = 255;
void parseUserAttributes(const char* text, UserAttributeTable& table);

// Cofactor matrix of m: columns c1 x c2, c2 x c0, c0 x c1, in double precision.
Matrix cofactorMatrix(const Matrix& m);

class BaseInstance : public QuilStaticGeometry {
public:
    BaseInstance(PluginBase* geomSource, NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                 InstanceRegistrar* registrar, PluginBase* lightList, const TraceTransform& baseTransform,
                 int nodeValue2, const char* userAttributeText, int primaryVisible);
    ~BaseInstance() override;
    BaseInstance(const BaseInstance&) = delete;
    BaseInstance& operator=(const BaseInstance&) = delete;

    void compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                         int count) override;
    int clearGeometry(QuilRenderer* renderer) override;
    void updateInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1, void* registration,
                        PluginBase* lightList, int nodeValue2) override;

    // The stored text of a user attribute, or null.
    const char* getUserAttribute(const char* name) const;

    NodeMaterial* material;
    int nodeValue1;
    int primaryVisible;
    PluginBase* geomSource;
    BSDFInterface* bsdf;
    InstanceRegistrar* registrar;
    uintptr_t registration = 0;
    PluginBase* lightList;
    int nodeValue2;
    UserAttributeTable userAttributes;
    TraceTransform baseTransform;
    Matrix baseNormalMatrix;

    int sampleCount = 0;
    double* sampleTimes = nullptr;
    TraceTransform* sampleTransforms = nullptr;
    TraceTransform* sampleInverses = nullptr;
    TraceTransform* sampleToBase = nullptr;
    Matrix* sampleNormalMatrices = nullptr;
    int flipped = 0;

protected:
    void freeSampleTables();
};

class BaseMeshInstance : public BaseInstance, public InvertMappingInterface {
public:
    BaseMeshInstance(PluginBase* meshPlugin, PluginBase* geomSource, NodeMaterial* material, BSDFInterface* bsdf,
                     int nodeValue1, InstanceRegistrar* registrar, PluginBase* lightList,
                     const TraceTransform& baseTransform, int nodeValue2, const char* userAttributeText,
                     int primaryVisible);
    ~BaseMeshInstance() override;

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<BaseInstance*>(this); }

    void compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                         int count) override;
    int clearGeometry(QuilRenderer* renderer) override;
    int invertMapping(const Vector& uvw, int channel, IntersectionData& result) override;

    MeshInfo** sampleMeshes = nullptr;
    MeshInfo** nextMeshes = nullptr;
    MeshInfo** firstMeshes = nullptr;
    MeshInfoInterface* meshSource = nullptr;
    PluginBase* meshPlugin;
    MeshInfo* refMesh = nullptr;
    MeshInfoInterface* refMeshSource = nullptr;
    TraceTransform refTransform{1};

private:
    void releaseMeshes();
};

}  // namespace QUtils
