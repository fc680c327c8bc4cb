/*
 * Builds the displaced geometry of one mesh instance for a frame and registers it with the scene
 * collector. compileGeometry settles the settings and the map channel, drops the previous
 * primitives, lets the base class prepare the sample meshes, and then creates one static primitive
 * or a row of moving ones. In 2D mode build2d first makes a height map, with this object as its
 * texture sampler through one shading context per thread. freePrimitives undoes all of this and
 * runs before each build, on clearing and on destruction.
 */
#include "geometry/displaced/plugin/DisplacedMeshInstance.h"

#include <algorithm>

#include "geometry/displaced/plugin/GeomDisplacedMesh.h"
#include "geometry/mesh/MapChannel.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

namespace {

// Gives an empty string instead of null at every missing step, so the result can go straight into
// a %s message.
const char* nameOf(PluginBase* plugin) {
    auto* p = static_cast<QuilPluginInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::QuilPlugin));
    Plugin* owner = p ? static_cast<Plugin*>(p->getPlugin()) : nullptr;
    const char* name = owner ? owner->getPluginName() : nullptr;
    return name ? name : "";
}

float intensity(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

}  // namespace

DisplacedMeshInstance::~DisplacedMeshInstance() { freePrimitives(); }

GeomDisplacedMesh* DisplacedMeshInstance::source() const { return static_cast<GeomDisplacedMesh*>(geomSource); }

// Primitives leave the collector before they are deleted, and the map goes after the 2D primitives
// that were given it. All pointers and counts are reset, so a second call finds nothing to do.
void DisplacedMeshInstance::freePrimitives() {
    SceneCollector* collector = renderer ? renderer->getSequenceData()->collector : nullptr;
    for (GenericPrimitive* p : {static_cast<GenericPrimitive*>(staticPrimitive),
                                static_cast<GenericPrimitive*>(staticPrimitive2d)}) {
        if (!p || !collector) continue;
        collector->collapsePrimitive(p);
        collector->removePrimitive(p);
    }
    auto dropMoving = [&](auto*& primitives) {
        // Both moving arrays share movingCount, which is therefore reset only after both are
        // dropped. Null entries come from a build that stopped part way.
        for (int i = 0; primitives && i < movingCount; ++i) {
            if (!primitives[i]) continue;
            if (collector) {
                collector->collapsePrimitive(primitives[i]);
                collector->removePrimitive(primitives[i]);
            }
            delete primitives[i];
        }
        delete[] primitives;
        primitives = nullptr;
    };
    delete staticPrimitive;
    delete staticPrimitive2d;
    staticPrimitive = nullptr;
    staticPrimitive2d = nullptr;
    dropMoving(movingPrimitives);
    dropMoving(movingPrimitives2d);
    movingCount = 0;
    delete map;
    map = nullptr;
    for (int i = 0; i < contextCount; ++i) contexts[i]->releaseContext(contexts[i]);
    delete[] contexts;
    delete[] hits;
    contexts = nullptr;
    hits = nullptr;
    contextCount = 0;
}

// Returns the raw texture value, without amount or shift. Each thread index has its own context
// and hit record, so threads do not write to each other's; an index without a context gives 0.
float DisplacedMeshInstance::sample(float u, float v, int threadIndex) {
    if (threadIndex < 0 || threadIndex >= contextCount) return 0.0f;
    SimpleMappedSurface surface(u, v);
    QuilContext& rc = *contexts[threadIndex];
    IntersectionData& hit = hits[threadIndex];
    hit.point = TracePoint(double(u), double(v), 0.0);
    hit.shadeData = &surface;
    hit.quilShadeData = &surface;
    rc.setRayResult(hit, 1);
    const Vector d1 = rc.surfaceDeriv1, d2 = rc.surfaceDeriv2;  // the filter footprint stays
    // Each sample gets a new stamp, and 0 is skipped when the counter wraps.
    rc.shadeStamp = rc.shadeStamp + 1 != 0 ? rc.shadeStamp + 1 : 1;
    float value = 0.0f;
    if (settings.displacement_tex_color)
        value = intensity(settings.displacement_tex_color->getTexColor(rc).color);
    else if (settings.displacement_tex_float)
        value = settings.displacement_tex_float->getTexFloat(rc);
    // surface lives on this stack frame, so no pointer to it may stay in the context or the hit
    // record.
    rc.shadeData = nullptr;
    rc.surfaceDeriv1 = d1;
    rc.surfaceDeriv2 = d2;
    hit.shadeData = hit.quilShadeData = nullptr;
    return value;
}

// A new range is reserved only when more ids are needed than before: after 256 x 256 cells, a map
// of 128 x 128 keeps the same first id.
uint32_t DisplacedMeshInstance::leafIDsFor(DynamicRaycaster* rayServer, int count) {
    if (rayServer && count > reservedLeafIDs) {
        firstLeafID = uint32_t(rayServer->reserveIds(count));
        reservedLeafIDs = count;
    }
    return firstLeafID;
}

// The contexts are set up before map->init receives this object as its sampler, because sample
// answers 0 for a thread without one.
void DisplacedMeshInstance::build2d(QuilRenderer* r) {
    QuilSequenceData* sequence = r->getSequenceData();
    map = new DisplacementMap2d;
    contextCount = std::max(sequence->threadCount, 0);
    contexts = new QuilContext*[size_t(contextCount)]();
    hits = new IntersectionData[size_t(contextCount)];
    const float blur = settings.filter_texture ? settings.filter_blur : 0.0f;
    for (int i = 0; i < contextCount; ++i) {
        QuilContext* rc = r->getShadeContext(i);
        if (!rc) {
            // Cutting the count here makes freePrimitives release only the contexts that were
            // obtained.
            contextCount = i;
            break;
        }
        contexts[i] = rc;
        rc->clear();
        rc->setRay(TracePoint(), Vector(0, 0, 1), 0x20001, 0.0, 0.0, 1e18);
        rc->setRayResult(hits[i], 1);
        // Set after setRayResult and kept by sample, so each lookup filters over the same blur
        // width.
        rc->surfaceDeriv1 = Vector(blur, 0, 0);
        rc->surfaceDeriv2 = Vector(0, blur, 0);
    }
    const DisplacementSettings& s = settings;
    const DisplacementMapSettings init{static_cast<TextureSampler*>(this), s.displacement_amount, s.displacement_shift,
                                       s.water_level > -1e29f ? 1 : 0, s.water_level, s.precision, s.resolution, 0,
                                       s.tight_bounds};
    map->init(init, sequence->progress, sequence->threadManager, contextCount);
    // One id per cell, matching the row-by-row numbering in the cell test.
    map->firstLeafID = leafIDsFor(sequence->collector, map->cells * map->cells);
    map->buildTree(sequence->progress);
    float rmin = 0.0f, rmax = 1.0f;
    map->getRange(rmin, rmax);
    const float a = rmin * s.displacement_amount + s.displacement_shift;
    const float b = rmax * s.displacement_amount + s.displacement_shift;
    // A negative amount swaps the ends: the range 0.2 to 0.8 with amount -2 and shift 1 gives a =
    // 0.6 and b = -0.6, so the bounds are -0.6 and 0.6.
    settings.minDisplacement = Vector(0, 0, std::min(a, b));
    settings.maxDisplacement = Vector(0, 0, std::max(a, b));
}

void DisplacedMeshInstance::compileGeometry(QuilRenderer* r, const TraceTransform* transforms, const double* times,
                                            int count) {
    QuilSequenceData* sequence = r ? r->getSequenceData() : nullptr;
    DisplacementSettings s = source()->frameSettings(r);
    displacementTextureRange(s, s.minDisplacement, s.maxDisplacement);
    setDisplacementSettings(s);

    // Comes before the count check, so a frame without samples does not keep the previous frame's
    // primitives.
    freePrimitives();
    // A sample count below 1 builds nothing for the frame.
    if (count < 1) return;
    BaseDisplacedMeshInstance::compileGeometry(r, transforms, times, count);

    ProgressCallback* log = sequence ? sequence->progress : nullptr;
    const char* ownName = nameOf(source());
    MeshInfo* mesh = sampleCount > 0 && sampleMeshes ? sampleMeshes[0] : nullptr;
    if (!mesh) {
        if (log) log->info("%s has no underlying mesh !", ownName);
        return;
    }
    // Only vector and 2D displacement depend on the channel here; plain displacement goes on
    // without this check.
    if ((s.vector_displacement || s.displace_2d) && mesh->findMapChannel(s.map_channel) < 0) {
        if (log)
            log->warning("map_channel with index %d for vector/2d displacement, specified in plug-in \"%s\" not present "
                         "in underlying mesh \"%s\" !",
                         s.map_channel, ownName, nameOf(meshPlugin));
        if (mesh->getNumMapChannels() > 0) {
            // s is a local copy, so each change has to be handed over again with
            // setDisplacementSettings.
            s.map_channel = mesh->getMapChannel(0)->channel;
            setDisplacementSettings(s);
            if (log) log->warning("Using map channel with index %d instead !", s.map_channel);
        } else {
            if (log) log->warning("Turning off displacement for %s !", ownName);
            s.displacement_amount = 0.0f;
            s.vector_displacement = 0;
            s.displace_2d = 0;
            // The bounds were computed with the old amount and must be taken again now that it is
            // 0. The mesh is still built below, as a plain 3D primitive.
            displacementTextureRange(s, s.minDisplacement, s.maxDisplacement);
            setDisplacementSettings(s);
        }
    }

    SceneCollector* collector = sequence ? sequence->collector : nullptr;
    if (!collector) return;
    if (settings.displace_2d) {
        build2d(r);
        if (count == 1) {
            staticPrimitive2d = new StaticDisplacedMeshPrimitive2d(this, map);
            collector->addStaticBoxPrimitive(staticPrimitive2d, nullptr, collector->newID());
        } else {
            registerMoving(movingPrimitives2d, collector, count, map);
        }
        return;
    }
    if (count == 1) {
        staticPrimitive = new StaticDisplacedMeshPrimitive(this);
        collector->addStaticBoxPrimitive(staticPrimitive, nullptr, collector->newID());
        return;
    }
    registerMoving(movingPrimitives, collector, count);
}

// count time samples enclose count - 1 intervals, so 3 samples give 2 primitives, with k = 0 and
// 1. The array starts zeroed and movingCount is set before the loop, which lets freePrimitives
// skip entries not yet made.
template <class Primitive, class... Extra>
void DisplacedMeshInstance::registerMoving(Primitive**& primitives, SceneCollector* collector, int count,
                                           Extra... extra) {
    // The array is kept before its elements are made, so a failure part way frees what exists.
    primitives = new Primitive*[size_t(count - 1)]();
    movingCount = count - 1;
    for (int k = 0; k < count - 1; ++k) {
        primitives[k] = new Primitive(this, k, extra...);
        collector->addMovingBoxPrimitive(primitives[k], nullptr, collector->newID());
    }
}

int DisplacedMeshInstance::clearGeometry(QuilRenderer* r) {
    freePrimitives();
    BaseDisplacedMeshInstance::clearGeometry(r);
    return 0;
}

// Only the static primitives are asked; with moving geometry both pointers are null and so is the
// answer.
PluginBase* DisplacedMeshInstance::getShadeData(QuilContext&) {
    if (staticPrimitive) return staticPrimitive->getShadeData();
    return staticPrimitive2d ? staticPrimitive2d->getShadeData() : nullptr;
}

PluginBase* DisplacedMeshInstance::getShadeInstance(QuilContext&) {
    if (staticPrimitive) return staticPrimitive->getShadeInstance();
    return staticPrimitive2d ? staticPrimitive2d->getShadeInstance() : nullptr;
}
