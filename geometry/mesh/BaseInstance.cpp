/*
 * Holds what a placed object needs at each of its motion samples: the transform, its inverse, a
 * normal matrix and, for meshes, the mesh at that time. The constructors store the scene's
 * bindings and read the user attributes; compileGeometry then builds the sample tables and
 * registers the instance, and clearGeometry undoes both. The mesh class adds its meshes around the
 * base class's steps. Its meshes are counted by the base's sampleCount, so they have to be
 * released before the base frees its tables.
 */
#include "geometry/mesh/BaseInstance.h"

#include <cmath>
#include <cstring>

#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

// ---------------------------------------------------------------------------------------------
// User attributes

namespace {

// Characters of a name or value being read; anything past the limit is dropped.
struct AttributeText {
    // One place more than the limit, for the terminating zero.
    char text[maxAttributeLength + 1];
    int length = 0;

    // The text has no initial value, so this has to run before the first use.
    void clear() { length = 0; text[0] = '\0'; }
    void add(char c) {
        // Characters beyond the limit are dropped silently. The terminator is written after each
        // character, so text can be read as a C string at any moment.
        if (length < maxAttributeLength) text[length++] = c;
        text[length] = '\0';
    }
};

void storeAttribute(UserAttributeTable& table, const AttributeText& name, const AttributeText& value) {
    // For "a=1;a=2" the table keeps a = 1.
    if (table.findEntry(name.text)) return;  // the first value of a name wins
    table.findOrInsert(name.text, CharString(value.text));
}

}  // namespace

// Reads pairs such as "a=1;b=2": the semicolon stores a, the end of the text stores b. The first
// malformed piece ends the reading, and pairs stored before it stay in the table. Spaces are not
// trimmed, so they become part of the name or value.
void parseUserAttributes(const char* text, UserAttributeTable& table) {
    if (!text) return;
    AttributeText name, value;
    name.clear();
    value.clear();
    bool inValue = false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '=') {
            // An equals sign without a name before it, or a second one in a value, stops the
            // reading: "a=1;b=2=3" keeps only a.
            if (inValue || name.length == 0) return;
            inValue = true;
        } else if (c == ';') {
            // A piece without an equals sign stops it too, and so does an empty one, as in
            // "a=1;;b=2", where b is never reached.
            if (!inValue) return;
            storeAttribute(table, name, value);
            name.clear();
            value.clear();
            inValue = false;
        } else {
            (inValue ? value : name).add(c);
        }
    }
    // The last pair needs no semicolon. A last name without an equals sign is dropped.
    if (inValue) storeAttribute(table, name, value);
}

// ---------------------------------------------------------------------------------------------
// Matrices

namespace {

struct DVec {
    double x, y, z;
};

// The product of two floats is exact in double, so only the subtraction rounds and nearly parallel
// rows lose less precision.
DVec crossD(const Vector& a, const Vector& b) {
    return {double(a.y) * b.z - double(a.z) * b.y, double(a.z) * b.x - double(a.x) * b.z,
            double(a.x) * b.y - double(a.y) * b.x};
}

Vector toFloat(const DVec& v) { return Vector(float(v.x), float(v.y), float(v.z)); }

// Determinant that decides mirroring: the cross product rounded to float, the dot in double.
double mirrorDeterminant(const Matrix& m) {
    const Vector c = cross(m.f[0], m.f[1]);
    return double(c.x) * m.f[2].x + double(c.y) * m.f[2].y + double(c.z) * m.f[2].z;
}

// World to object. A singular matrix gives the zero transform (returns false): every point of
// the object then maps to one world point, so nothing of it can be hit, and nothing turns
// infinite downstream.
bool invertSample(const TraceTransform& tm, TraceTransform& inverse) {
    const Matrix& m = tm.m;
    // These cross products are the cofactors of the matrix. The inverse is their transpose divided
    // by the determinant, which is why each row below takes one component from all three.
    const DVec r0 = crossD(m.f[1], m.f[2]);
    const DVec r1 = crossD(m.f[2], m.f[0]);
    const DVec r2 = crossD(m.f[0], m.f[1]);
    const double det = double(m.f[0].x) * r0.x + double(m.f[0].y) * r0.y + double(m.f[0].z) * r0.z;
    Matrix inv;
    inv.f[0] = Vector(float(r0.x / det), float(r1.x / det), float(r2.x / det));
    inv.f[1] = Vector(float(r0.y / det), float(r1.y / det), float(r2.y / det));
    inv.f[2] = Vector(float(r0.z / det), float(r1.z / det), float(r2.z / det));
    // A zero determinant has already been divided by above, and a tiny one can push the results
    // beyond the float range; either way the values are tested here before they are used.
    bool finite = det != 0.0 && std::isfinite(det);
    for (int j = 0; finite && j < 3; ++j)
        for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(inv.f[j][k]);
    if (!finite) {
        inverse = TraceTransform(0);
        return false;
    }
    const TracePoint& o = tm.offs;
    inverse.m = inv;
    // The offset is chosen so that tm.offs maps back to the object's origin. With scale 2 and
    // offset 6 the inverse has scale 0.5 and offset -3, and 6 * 0.5 - 3 = 0.
    inverse.offs = TracePoint(-(inv.f[0].x * o.x + inv.f[1].x * o.y + inv.f[2].x * o.z),
                              -(inv.f[0].y * o.x + inv.f[1].y * o.y + inv.f[2].y * o.z),
                              -(inv.f[0].z * o.x + inv.f[1].z * o.y + inv.f[2].z * o.z));
    return true;
}

// a after b: matrix product, offset a.m * b.offs + a.offs in double.
TraceTransform compose(const TraceTransform& a, const TraceTransform& b) {
    TraceTransform r;
    r.m = a.m * b.m;
    r.offs = a.transformPoint(b.offs);
    return r;
}

}  // namespace

// Turns normals correctly under uneven scaling and needs no division, so it also works for
// singular matrices. Its results are not of unit length: a scale of 2 multiplies normals by 4.
Matrix cofactorMatrix(const Matrix& m) {
    return Matrix(toFloat(crossD(m.f[1], m.f[2])), toFloat(crossD(m.f[2], m.f[0])), toFloat(crossD(m.f[0], m.f[1])));
}

// ---------------------------------------------------------------------------------------------
// BaseInstance

BaseInstance::BaseInstance(PluginBase* geomSource, NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                           InstanceRegistrar* registrar, PluginBase* lightList, const TraceTransform& baseTransform,
                           int nodeValue2, const char* userAttributeText, int primaryVisible)
    : material(material),
      nodeValue1(nodeValue1),
      primaryVisible(primaryVisible),
      geomSource(geomSource),
      bsdf(bsdf),
      registrar(registrar),
      lightList(lightList),
      nodeValue2(nodeValue2),
      baseTransform(baseTransform),
      baseNormalMatrix(cofactorMatrix(baseTransform.m)) {
    auto* visibility = static_cast<PrimaryVisibilityInterface*>(
        PluginBase::getInterface(geomSource, ShadeIDs::PrimaryVisibility));
    // The plug-in can only take visibility away; an instance created invisible stays so. The
    // constructor's parameter hides the member of the same name, hence this->.
    if (visibility && visibility->getPrimaryVisibility() == 0) this->primaryVisible = 0;
    parseUserAttributes(userAttributeText, userAttributes);
}

BaseInstance::~BaseInstance() { freeSampleTables(); }

// Resets the pointers and the count, so it may be called repeatedly and on an instance that was
// never compiled.
void BaseInstance::freeSampleTables() {
    delete[] sampleTimes;
    delete[] sampleTransforms;
    delete[] sampleInverses;
    delete[] sampleToBase;
    delete[] sampleNormalMatrices;
    sampleTimes = nullptr;
    sampleTransforms = sampleInverses = sampleToBase = nullptr;
    sampleNormalMatrices = nullptr;
    sampleCount = 0;
}

void BaseInstance::compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                                   int count) {
    freeSampleTables();
    // Without samples the instance stays empty and is not registered.
    if (count < 1) return;
    sampleTimes = new double[count];
    sampleTransforms = new TraceTransform[count];
    sampleInverses = new TraceTransform[count];
    sampleToBase = new TraceTransform[count];
    sampleNormalMatrices = new Matrix[count];
    sampleCount = count;

    // The first sample decides for all of them, so the normals keep one orientation throughout the
    // motion.
    flipped = mirrorDeterminant(transforms[0].m) < 0.0 ? 1 : 0;
    int singularSample = -1;
    for (int i = 0; i < count; ++i) {
        sampleTimes[i] = times[i];
        sampleTransforms[i] = transforms[i];
        // The inversion has to stand first in the condition, because it must run for each sample
        // even after a singular one was found. Only the first singular index is kept for the
        // message.
        if (!invertSample(transforms[i], sampleInverses[i]) && singularSample < 0) singularSample = i;
        Matrix normalMatrix = cofactorMatrix(transforms[i].m);
        // Mirroring turns the cofactor matrix's sign: for a flip in x it is diag(1,-1,-1), and the
        // factor -1 gives diag(-1,1,1), which maps normals as the flip should.
        sampleNormalMatrices[i] = flipped ? normalMatrix * -1.0f : normalMatrix;
        // Takes a world point at this sample into the object and on through the base transform.
        // With offsets 3 for the sample and 1 for the base, world 3 becomes object 0 and then 1.
        sampleToBase[i] = compose(baseTransform, sampleInverses[i]);
    }
    if (singularSample >= 0) {
        QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
        if (sequence && sequence->progress)
            sequence->progress->warning("Singular object transform at motion sample %i; the object cannot be hit",
                                        singularSample);
    }
    // Comes last, when the sample tables are filled. A registration of 0 stands for not
    // registered.
    if (registrar) registration = registrar->registerInstance(this);
}

int BaseInstance::clearGeometry(QuilRenderer* renderer) {
    freeSampleTables();
    if (registrar && registration) {
        const int result = registrar->unregisterInstance(this, registration);
        // Forgetting the handle keeps a second clear from unregistering again.
        registration = 0;
        return result;
    }
    return 0;
}

// Exchanges the bindings only; the sample tables and the attributes stay as they are.
void BaseInstance::updateInstance(NodeMaterial* newMaterial, BSDFInterface* newBSDF, int newNodeValue1,
                                  void* registrationObject, PluginBase* newLightList, int newNodeValue2) {
    material = newMaterial;
    bsdf = newBSDF;
    nodeValue1 = newNodeValue1;
    lightList = newLightList;
    nodeValue2 = newNodeValue2;
    // The core's handle is the word after its registration object's table pointer, so it is
    // one pointer past the object's start on this platform.
    registration = registrationObject ? reinterpret_cast<uintptr_t>(registrationObject) + sizeof(void*) : 0;
}

// Gives null for a null or unknown name. The text belongs to the attribute table, so the caller
// must not free it.
const char* BaseInstance::getUserAttribute(const char* name) const {
    if (!name) return nullptr;
    const UserAttributeTable::Entry* entry = userAttributes.findEntry(name);
    return entry ? entry->value.ptr() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// BaseMeshInstance

BaseMeshInstance::BaseMeshInstance(PluginBase* meshPlugin, PluginBase* geomSource, NodeMaterial* material,
                                   BSDFInterface* bsdf, int nodeValue1, InstanceRegistrar* registrar,
                                   PluginBase* lightList, const TraceTransform& baseTransform, int nodeValue2,
                                   const char* userAttributeText, int primaryVisible)
    : BaseInstance(geomSource, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                   userAttributeText, primaryVisible),
      meshPlugin(meshPlugin) {
    meshSource = static_cast<MeshInfoInterface*>(PluginBase::getInterface(meshPlugin, InterfaceIDs::MeshInfo));
    auto* visibility = static_cast<PrimaryVisibilityInterface*>(
        PluginBase::getInterface(meshPlugin, ShadeIDs::PrimaryVisibility));
    // Either plug-in can hide the object: the base class has asked geomSource, this asks the mesh.
    if (visibility && visibility->getPrimaryVisibility() == 0) this->primaryVisible = 0;

    auto* params = static_cast<QuilPluginInterface*>(PluginBase::getInterface(meshPlugin, InterfaceIDs::QuilPlugin));
    if (!params) return;
    // Reference mesh and transform are both optional and are looked up once, here.
    if (QuilPluginParameter* ref = params->getParameter("reference_mesh")) {
        PluginBase* refPlugin = ref->getObject(0, 0.0);
        refMeshSource = static_cast<MeshInfoInterface*>(PluginBase::getInterface(refPlugin, InterfaceIDs::MeshInfo));
    }
    if (QuilPluginParameter* tm = params->getParameter("reference_transform"))
        refTransform = tm->getTraceTransform(0, 0.0);
}

// Runs before the base destructor, while sampleCount still tells how many meshes to release.
BaseMeshInstance::~BaseMeshInstance() { releaseMeshes(); }

PluginInterface* BaseMeshInstance::getInterface(InterfaceID id) {
    if (id == ShadeIDs::InvertMapping) return static_cast<InvertMappingInterface*>(this);
    return BaseInstance::getInterface(id);
}

void BaseMeshInstance::compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms,
                                       const double* times, int count) {
    // Without a mesh source nothing is built and the instance is not registered either.
    if (!meshSource) return;
    // Has to come before the base call, which resets the sampleCount that the release loop uses.
    releaseMeshes();
    BaseInstance::compileGeometry(renderer, transforms, times, count);
    if (sampleCount == 0) return;
    // The empty parentheses set the entries to null, which stands for no mesh at that sample.
    sampleMeshes = new MeshInfo*[count]();
    nextMeshes = new MeshInfo*[count]();
    firstMeshes = new MeshInfo*[count]();

    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    ProgressCallback* messages = sequence ? sequence->progress : nullptr;
    for (int i = 0; i < count; ++i) {
        sampleMeshes[i] = meshSource->getMeshInfo(times[i]);
        if (sampleMeshes[i]) sampleMeshes[i]->setup(messages);
    }
    auto sameTopology = [](MeshInfo* a, MeshInfo* b) {
        // Only the numbers of vertices and faces are compared, not how the faces are connected.
        return a && b && a->getNumVertices() == b->getNumVertices() && a->getNumFaces() == b->getNumFaces();
    };
    // Pairs each sample with the mesh at the end of its interval and with the first mesh, or with
    // itself where the topology differs. For meshes A, B and C with 4, 4 and 5 vertices,
    // nextMeshes is A's partner B, then B, then C, and firstMeshes is A, A, C.
    for (int i = 0; i < count; ++i) {
        nextMeshes[i] = firstMeshes[i] = sampleMeshes[i];
        if (i + 1 < count && sameTopology(sampleMeshes[i], sampleMeshes[i + 1])) nextMeshes[i] = sampleMeshes[i + 1];
        if (sameTopology(sampleMeshes[i], sampleMeshes[0])) firstMeshes[i] = sampleMeshes[0];
    }
    if (refMeshSource) {
        QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
        // One reference mesh serves all motion samples; it is taken at the frame's time, or at 0
        // without frame data.
        refMesh = refMeshSource->getMeshInfo(frame ? frame->frameTime : 0.0);
        if (refMesh) refMesh->setup(messages);
    }
}

void BaseMeshInstance::releaseMeshes() {
    // Only sampleMeshes holds meshes to give back. The other two arrays point to the same ones,
    // and releasing through them would release a mesh twice.
    if (meshSource && sampleMeshes) {
        for (int i = 0; i < sampleCount; ++i)
            if (sampleMeshes[i]) meshSource->releaseMeshInfo(sampleMeshes[i]);
    }
    delete[] sampleMeshes;
    delete[] nextMeshes;
    delete[] firstMeshes;
    sampleMeshes = nextMeshes = firstMeshes = nullptr;
    if (refMeshSource && refMesh) refMeshSource->releaseMeshInfo(refMesh);
    refMesh = nullptr;
}

int BaseMeshInstance::clearGeometry(QuilRenderer* renderer) {
    // The meshes go first, because the base call sets sampleCount to 0.
    releaseMeshes();
    return BaseInstance::clearGeometry(renderer);
}

int BaseMeshInstance::invertMapping(const Vector& uvw, int channel, IntersectionData& result) {
    // The mapping is answered from the first motion sample alone, with that sample's transform and
    // normal matrix. Before compiling, or when that sample has no mesh, the result is cleared and
    // 0 returned.
    if (sampleCount > 0 && sampleMeshes && sampleMeshes[0])
        return sampleMeshes[0]->getSurfaceAtUVW(uvw, channel, result, sampleTransforms[0], sampleNormalMatrices[0],
                                                1e18f);
    result.clearLeading();
    return 0;
}

}  // namespace QUtils
