/*
 * Declares the particle parameters, settles per frame how the particles are drawn, and serves
 * their lists and settings at requested times. The frame begin must run before instances are made,
 * because it resolves the mesh interface and corrects the render type and multi count that later
 * calls rely on. Four parameters are bound to members; the lists and the remaining settings are
 * looked up by name, since their values depend on the time asked for. Instances come from one of
 * two classes, chosen by the corrected render type.
 */
#include "geometry/simple/particles/plugin/GeomParticleSystem.h"

#include <cmath>
#include <new>

#include "geometry/hair/ListReaders.h"
#include "geometry/simple/particles/plugin/ParticleDynamicInstance.h"
#include "geometry/simple/particles/plugin/ParticleInstance.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

namespace {

// Passed both to the mesh parameter and to the plug-in's descriptor, so the two name the same
// interface.
constexpr InterfaceID staticGeomSourceID = InterfaceIDs::StaticGeomSource;

// The position in this table is the slot in ParticleData::colors that readParticleData fills, so
// "colors" lands in slot 1. Reordering the names would move the data to other slots.
const char* const colorChannelNames[ParticleData::colorChannels] = {
    "acceleration_pp", "colors",          "emission_pp",     "user_color_pp_1",
    "user_color_pp_2", "user_color_pp_3", "user_color_pp_4", "user_color_pp_5"};
// Paired by position with ParticleData::floats in the same way: "opacity_pp" fills slot 2.
const char* const floatChannelNames[ParticleData::floatChannels] = {
    "age_pp",          "lifespan_pp",     "opacity_pp",      "user_float_pp_1",
    "user_float_pp_2", "user_float_pp_3", "user_float_pp_4", "user_float_pp_5"};

// The names given here must match the strings used in the constructor, the channel tables and the
// readers, because the parameters are found by name. The PARAM_LIST entries hold one value per
// particle, the PARAM_SINGLE ones a value for the whole system.
struct GeomParticleSystemParams : QuilParameterListDesc {
    GeomParticleSystemParams() {
        addParamPlugin("mesh", staticGeomSourceID, PARAM_SINGLE,
                       "The triangle mesh that will be instanced.This is used only for some of the particle render "
                       "types.");
        addParamInt("render_type", 7, PARAM_SINGLE,
                    "3 - multipoints; 4 - multistreak; 6 - points; 7 - Spheres; 8 - Sprites; 9 - Streak.Everything "
                    "else gives a warning and renders as spheres.");
        addParamVector("positions", Vector(0, 0, 0), PARAM_LIST, "The positions of the particles.");
        addParamVector("velocities", Vector(0, 0, 0), PARAM_LIST,
                       "The velocities of the particles. This is in world units per frame.");
        addParamInt("ids", 0, PARAM_LIST,
                    "The particle ids. Some particles may disappear so we need these when storing moving triangles in "
                    "MovingParticleGeomGen.");
        addParamFloat("radii", 1.0f, PARAM_LIST, "The particle radii when the particles are spheres.");
        addParamColor("acceleration_pp", Color(0, 0, 0), PARAM_LIST, "Per-particle acceleration.");
        addParamColor("colors", Color(1, 1, 1), PARAM_LIST, "Per-particle diffuse color.");
        addParamColor("emission_pp", Color(0, 0, 0), PARAM_LIST, "Per-particle emission color.");
        addParamColor("user_color_pp_1", Color(0, 0, 0), PARAM_LIST, "Corresponds to Maya's userVector1PP.");
        addParamColor("user_color_pp_2", Color(0, 0, 0), PARAM_LIST, "Corresponds to Maya's userVector2PP.");
        addParamColor("user_color_pp_3", Color(0, 0, 0), PARAM_LIST, "Corresponds to Maya's userVector3PP.");
        addParamColor("user_color_pp_4", Color(0, 0, 0), PARAM_LIST, "Corresponds to Maya's userVector4PP.");
        addParamColor("user_color_pp_5", Color(0, 0, 0), PARAM_LIST, "Corresponds to Maya's userVector5PP.");
        addParamFloat("age_pp", 0.0f, PARAM_LIST, "Per-particle age.");
        addParamFloat("lifespan_pp", 0.0f, PARAM_LIST, "Per-particle lifespan.");
        addParamFloat("opacity_pp", 0.0f, PARAM_LIST, "Per-particle opacity.");
        addParamFloat("user_float_pp_1", 0.0f, PARAM_LIST, "Corresponds to Maya's userScalar1PP.");
        addParamFloat("user_float_pp_2", 0.0f, PARAM_LIST, "Corresponds to Maya's userScalar2PP.");
        addParamFloat("user_float_pp_3", 0.0f, PARAM_LIST, "Corresponds to Maya's userScalar3PP.");
        addParamFloat("user_float_pp_4", 0.0f, PARAM_LIST, "Corresponds to Maya's userScalar4PP.");
        addParamFloat("user_float_pp_5", 0.0f, PARAM_LIST, "Corresponds to Maya's userScalar5PP.");
        addParamFloat("sprite_size_x", 1.0f, PARAM_SINGLE, "The width of sprite particles in world units.");
        addParamFloat("sprite_size_y", 1.0f, PARAM_SINGLE, "The height of sprite particles in world units.");
        addParamFloat("sprite_twist", 0.0f, PARAM_SINGLE, "The twist of sprite particles in degrees.");
        addParamFloat("point_size", 1.0f, PARAM_SINGLE, "The size of point and multipoint particles, in pixels.");
        addParamInt("multi_count", 1, PARAM_SINGLE,
                    "The number of particles generated for each input particle, when the render type is multipoints "
                    "or multistreaks.");
        addParamFloat("multi_radius", 0.0f, PARAM_SINGLE,
                      "The maximum distance between the original and a generated particle when the render type is "
                      "multipoints or multistreaks.");
        addParamFloat("line_width", 1.0f, PARAM_SINGLE, "The width of streak particles, in pixels");
        addParamFloat("tail_length", 1.0f, PARAM_SINGLE,
                      "The length of streak particles, in world units, the actual length depends on the particle "
                      "velocity as well.");
        addParamBool("primary_visibility", true, PARAM_SINGLE,
                     "If off, shading an intersection with this mesh will not generate a gbuffer.");
    }
};

// The accepted numbers have a gap: 5 lies between MultiStreak and Points but is not a type, so
// frameBegin replaces it. A new enumerator has to be added here too, or it is turned into spheres.
bool isSupportedRenderType(int type) {
    return type == MultiPoints || type == MultiStreak || type == Points || type == Spheres || type == Sprites ||
           type == Streak;
}

// The types drawn without the instanced mesh. The two supported types left out, Spheres and
// Sprites, are those frameBegin changes to Points when there is no mesh.
bool isDynamicRenderType(int type) {
    return type == MultiPoints || type == MultiStreak || type == Points || type == Streak;
}

}  // namespace

// Binds four parameters to the addresses of members, so that frameBegin and newInstance can use
// plain fields instead of looking names up.
GeomParticleSystem::GeomParticleSystem(QuilPluginDesc* desc) : QuilStaticGeomSource(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("mesh", &mesh);
    params->setParamCache("primary_visibility", &primary_visibility);
    params->setParamCache("render_type", &render_type);
    params->setParamCache("multi_count", &multi_count);
}

// The class has several interface bases, and each cast selects the base subobject that belongs to
// the requested id. Other ids are left to the base class.
PluginInterface* GeomParticleSystem::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::MeshInfo) return static_cast<MeshInfoInterface*>(this);
    if (id == InterfaceIDs::StaticGeomSource) return static_cast<StaticGeomSourceInterface*>(this);
    return QuilStaticGeomSource::getInterface(id);
}

// The corrections depend on their order: an unknown type first becomes Spheres, then Points if
// there is no mesh, and the multi count is settled last against the final type. Type 5 without a
// mesh therefore logs the warning and ends as Points with a count of 1.
void GeomParticleSystem::frameBegin(QuilRenderer* frameRenderer) {
    QuilPluginInterface::frameBegin(frameRenderer);
    renderer = frameRenderer;
    meshInfo = static_cast<MeshInfoInterface*>(PluginBase::getInterface(mesh, InterfaceIDs::MeshInfo));
    if (!isSupportedRenderType(render_type)) {
        // Without a renderer or a progress callback the type is still replaced, only without the
        // warning.
        ProgressCallback* log = renderer ? renderer->getSequenceData()->progress : nullptr;
        if (log) {
            const char* name = getPluginName();
            log->warning("Particle system %s render type is not supported. Using spheres instead.\n",
                         name ? name : "");
        }
        render_type = Spheres;
    }
    // A null meshInfo leaves these two types nothing to copy, so the particles fall back to disks.
    if (!meshInfo && (render_type == Spheres || render_type == Sprites)) render_type = Points;
    if (multi_count <= 0) multi_count = 1;
    // Only the two multi types generate extra particles; Points with a count of 10 goes back to 1.
    if (render_type != MultiPoints && render_type != MultiStreak) multi_count = 1;
}

// Reads the render type as corrected by frameBegin. A constructor that throws a string or runs out
// of memory gives the caller a null pointer; other exceptions pass through.
QuilStaticGeometry* GeomParticleSystem::newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                                    InstanceRegistrar* registrar, PluginBase* lightList,
                                                    const TraceTransform& baseTransform, int nodeValue2,
                                                    const char* userAttributes, int primaryVisible) {
    // Both the node and this plug-in must allow primary visibility; either one can turn it off.
    const int visible = primaryVisible && primary_visibility ? 1 : 0;
    try {
        if (isDynamicRenderType(render_type))
            return new ParticleDynamicInstance(this, material, bsdf, nodeValue1, registrar, lightList, baseTransform,
                                               nodeValue2, userAttributes, visible);
        return new ParticleInstance(this, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                                    userAttributes, visible);
    } catch (const char*) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Takes instances of both classes newInstance makes. Its null result on failure may be passed too,
// as deleting null does nothing.
void GeomParticleSystem::deleteInstance(QuilStaticGeometry* instance) { delete instance; }

// Null when frameBegin found no mesh interface, so callers must check the result.
MeshInfo* GeomParticleSystem::getMeshInfo(double time) { return meshInfo ? meshInfo->getMeshInfo(time) : nullptr; }

// Goes to the same provider that handed the data out, so meshInfo must not change between the two
// calls.
void GeomParticleSystem::releaseMeshInfo(MeshInfo* meshData) {
    if (meshInfo) meshInfo->releaseMeshInfo(meshData);
}

// Counts the elements at the requested time before reading element 0, because a list can be empty.
float GeomParticleSystem::firstFloat(const char* name, double time, float fallback) {
    QuilPluginParameter* param = getParameter(name);
    // A parameter the scene gives no value has nothing to read.
    if (!param || param->getCount(time) == 0) return fallback;
    return param->getFloat(0, time);
}

// Each setting is read at the given time, so animated values differ between the ends of a blur
// interval. The fallbacks apply only where a parameter is absent or has no elements.
ParticleSettings GeomParticleSystem::getParticleSettings(double time) {
    ParticleSettings s;
    s.spriteWidth = firstFloat("sprite_size_x", time, 1.0f);
    s.spriteHeight = firstFloat("sprite_size_y", time, 1.0f);
    s.spriteTwist = firstFloat("sprite_twist", time, 0.0f);
    s.multiRadius = firstFloat("multi_radius", time, 1.0f);
    s.pointSize = firstFloat("point_size", time, 1.0f);
    s.lineWidth = firstFloat("line_width", time, 1.0f);
    s.tailLength = firstFloat("tail_length", time, 1.0f);
    return s;
}

// The parts are bits that can be combined: SnapshotPositions | SnapshotIds reads two lists and
// saves the cost of the other two.
void GeomParticleSystem::readParticleSnapshot(ParticleSnapshot& snapshot, double time, int parts) {
    if (parts & SnapshotPositions) readPositions(snapshot.positions, time);
    if (parts & SnapshotVelocities) readVelocities(snapshot.velocities, time);
    if (parts & SnapshotRadii) readRadii(snapshot.radii, time);
    if (parts & SnapshotIds) readIds(snapshot.ids, time);
}

void GeomParticleSystem::readPositions(RefArray<Vector>& array, double time) {
    readVectorArrayParam(array, getParameter("positions"), time);
}

void GeomParticleSystem::readVelocities(RefArray<Vector>& array, double time) {
    readVectorArrayParam(array, getParameter("velocities"), time);
}

void GeomParticleSystem::readRadii(RefArray<float>& array, double time) {
    readFloatArrayParam(array, getParameter("radii"), time);
}

void GeomParticleSystem::readIds(RefArray<int>& array, double time) {
    readIntArrayParam(array, getParameter("ids"), time);
}

// Reads all channels at one time, whichever of them the scene fills; the name tables decide the
// slots.
void GeomParticleSystem::readParticleData(ParticleData& data, double time) {
    for (int k = 0; k < ParticleData::colorChannels; ++k)
        readColorArrayParam(data.colors[k], getParameter(colorChannelNames[k]), time);
    for (int k = 0; k < ParticleData::floatChannels; ++k)
        readFloatArrayParam(data.floats[k], getParameter(floatChannelNames[k]), time);
}

Matrix GeomParticleSystem::getSpriteMatrix(float x) {
    QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
    const double start = frame ? frame->blurStart : 0.0, end = frame ? frame->blurEnd : 0.0;
    // Maps the fraction to a frame time: a blur from 10 to 10.5 with x = 0.5 reads the settings at
    // 10.25.
    const ParticleSettings s = getParticleSettings(start + (end - start) * x);
    // Degrees to radians with the sign reversed: a twist of 90 gives about -1.5708.
    const float a = -s.spriteTwist / 180.0f * 3.1415927f;
    Matrix camera(1.0f);
    // A frame implies a renderer, so it can be dereferenced below. Without a frame the camera
    // stays the identity and the settings are read at time 0.
    if (frame) {
        const CameraMotion& motion = renderer->getSequenceData()->cameraMotion;
        for (int k = 0; k < 3; ++k) camera.f[k] = motion.vectorToTime(frame->cameraToWorld.m.f[k], x);
    }
    const float c = std::cos(a), sn = std::sin(a);
    const Matrix twist(Vector(c, -sn, 0), Vector(sn, c, 0), Vector(0, 0, 1));
    const Matrix scale(Vector(s.spriteWidth / 2.0f, 0, 0), Vector(0, s.spriteHeight / 2.0f, 0), Vector(0, 0, 1));
    // Applied from right to left: scale, twist, then camera. Scaling after the twist would skew a
    // sprite whose width and height differ.
    return camera * twist * scale;
}

// ---------------------------------------------------------------------------------------------
// Descriptor and library. Static construction order: parameters, descriptor, library.

namespace {

// The descriptor below takes this object's address, so it must be defined first; objects in one
// source file are constructed in order of definition.
GeomParticleSystemParams geomParticleSystemParams;
UserPluginDesc<GeomParticleSystem> geomParticleSystemDesc(2007111901, "GeomParticleSystem", &geomParticleSystemParams,
                                                          {staticGeomSourceID});

}  // namespace

QUIL_SINGLE_PLUGIN_LIBRARY("GeomParticleSystem", "Particle system plugin for Quil", geomParticleSystemDesc)
