// Hostile parameter values for every plug-in class of the built libraries, driven as the
// renderer drives them. The bytes choose a class and a partner plug-in, then up to eight
// parameters and a value for each: NaN, infinities, 0, negatives, 1e30, huge integers, empty
// and mismatched lists, the plug-in itself, the partner (a UVW generator where a texture goes,
// a light where a generator goes) or a value of another type. Then render and frame begin,
// a few shading calls through each interface the plug-in answers (colour, float, int, vector,
// matrix and transform textures, UVW generators, lights), frame and render end, and deletion.
// A failed allocation thrown as text ends the input's render, as it ends the renderer's.
//
// The libraries come from QUIL_FUZZ_PLUGIN_DIR, else the build's plug-in folder; they are loaded
// once per process. QUIL_FUZZ_TRACE set in the environment names each class and parameter on
// the standard error before it is used. Run from a scratch folder: a plug-in given an empty file name may write
// there.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/light/LightInterfaces.h"
#include "qutils/Samplers.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

// Reads the input front to back; past its end every read is 0. Notes whether a value handed
// out was a huge integer.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    bool hugeCount = false;
    bool integerTarget = false;  // the value goes to an integer parameter
    uint8_t byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    int upTo(int count) { return count > 0 ? int((byte() | (byte() << 8)) % count) : 0; }
};

const float hostileFloats[] = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, -1.0f, 1e30f, -1e30f,
                               1e-30f, FLT_MIN, 0.5f, 2.0f, 65536.0f, 1e6f, 3.0f, 1.0f};
const int hostileInts[] = {0, -1, 1, INT_MAX, INT_MIN, 65536, 1000000, 7, 2, 46341, -65536, 3};
// Huge counts are tried in set-up (render and frame begin, where tables are sized); a plug-in
// given one is not shaded, since sampling with up to 2^31 samples would only take long.
constexpr int maxShadedCount = 64;
const char* const hostileStrings[] = {"", "%s%s%s%n%x", "no/such/folder/file.png", "\xff\xfe\x01",
                                      "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"};

template <class T, size_t N>
T pick(ByteReader& in, const T (&table)[N]) {
    return table[in.byte() % N];
}

// A hostile number; one that an integer parameter would read as a huge count is noted.
float hostileFloat(ByteReader& in) {
    const float value = pick(in, hostileFloats);
    if (in.integerTarget && !(std::fabs(value) <= maxShadedCount)) in.hugeCount = true;
    return value;
}

Vector hostileVector(ByteReader& in) {
    return Vector(hostileFloat(in), hostileFloat(in), hostileFloat(in));
}
Color hostileColor(ByteReader& in) { return Color(hostileFloat(in), hostileFloat(in), hostileFloat(in)); }

Matrix hostileMatrix(ByteReader& in) {
    switch (in.byte() % 3) {
        case 0: return Matrix(0.0f);
        case 1: return Matrix(hostileVector(in), hostileVector(in), hostileVector(in));
        default: return Matrix(hostileFloat(in));
    }
}

// A value of the given parameter type, hostile in its numbers.
ParamItem valueOfType(int type, ByteReader& in) {
    switch (type) {
        case TYPE_INT: case TYPE_TEXTURE_INT: {
            const int value = pick(in, hostileInts);
            if (value > maxShadedCount || value < -maxShadedCount) in.hugeCount = true;
            return ParamItem::fromInt(value);
        }
        case TYPE_FLOAT: case TYPE_TEXTURE_FLOAT: case TYPE_DOUBLE: {
            const float value = hostileFloat(in);
            return type == TYPE_DOUBLE ? ParamItem::fromDouble(double(value) * 1e10) : ParamItem::fromFloat(value);
        }
        case TYPE_BOOL: return ParamItem::fromBool(in.byte() & 1);
        case TYPE_VECTOR: case TYPE_TEXTURE_VECTOR: return ParamItem::fromVector(hostileVector(in));
        case TYPE_COLOR: return ParamItem::fromColor(hostileColor(in));
        case TYPE_ACOLOR: case TYPE_TEXTURE: return ParamItem::fromAColor(AColor(hostileColor(in), hostileFloat(in)));
        case TYPE_MATRIX: case TYPE_TEXTURE_MATRIX: return ParamItem::fromMatrix(hostileMatrix(in));
        case TYPE_TRANSFORM: case TYPE_TEXTURE_TRANSFORM:
            return ParamItem::fromTransform(Transform(hostileMatrix(in), hostileVector(in)));
        case TYPE_STRING: return ParamItem::fromString(pick(in, hostileStrings));
        default: return ParamItem::fromInt(pick(in, hostileInts));
    }
}

const int scalarTypes[] = {TYPE_INT, TYPE_FLOAT, TYPE_DOUBLE, TYPE_BOOL, TYPE_VECTOR, TYPE_COLOR,
                           TYPE_ACOLOR, TYPE_MATRIX, TYPE_TRANSFORM, TYPE_STRING};

// A list of 0 to 40 elements, of the parameter's type or of hostile integers.
ParamItem hostileList(int type, ByteReader& in, Plugin* self, Plugin* partner) {
    std::vector<ParamItem> items(size_t(in.byte() % 41));
    for (ParamItem& item : items) {
        const int kind = in.byte() % 8;
        if (kind == 0) item = ParamItem::fromPlugin(partner);
        else if (kind == 1) item = ParamItem::fromPlugin(self);
        else item = valueOfType(kind == 2 ? TYPE_INT : type, in);
    }
    return ParamItem::list(std::move(items));
}

ParamItem hostileValue(const QuilParamDesc& param, ByteReader& in, Plugin* self, Plugin* partner) {
    in.integerTarget = param.getType() == TYPE_INT || param.getType() == TYPE_TEXTURE_INT;
    switch (in.byte() % 8) {
        case 0: return ParamItem::fromPlugin(self);
        case 1: return ParamItem::fromPlugin(partner);
        case 2: return ParamItem::fromPlugin(partner, "uvw_coords");
        case 3: return hostileList(param.getType(), in, self, partner);
        case 4: return valueOfType(pick(in, scalarTypes), in);
        default:
            if (param.getCount() != PARAM_SINGLE && (in.byte() & 1)) return hostileList(param.getType(), in, self, partner);
            return valueOfType(param.getType(), in);
    }
}

const char* pluginDir() {
    const char* dir = std::getenv("QUIL_FUZZ_PLUGIN_DIR");
    return dir && *dir ? dir : QUIL_PLUGIN_DIR;
}

// Each input is a scene of its own, as a renderer frees its scene and sequence data between
// renders: a new host over the same folder. A first host, kept for the process, holds the
// libraries loaded, so that the hosts of the inputs only add a reference to each.
std::unique_ptr<SceneHost> newScene() {
    static SceneHost* const keeper = new SceneHost;
    static const int libraries = keeper->loadFolder(pluginDir());
    if (!libraries) std::abort();
    std::unique_ptr<SceneHost> scene(new SceneHost);
    if (scene->loadFolder(pluginDir()) != libraries) std::abort();
    return scene;
}

// A BRDF that passes the light through.
struct PassBrdf : BRDFSampler {
    Color eval(const QuilContext&, const Vector&, Color& shaded, Color&, float, int) override { return shaded; }
    void multiplyLight(float) override {}
};

// The shading points: straight on, grazing, behind, far, at the origin.
void placeContext(QuilContext& sc, int which) {
    static const Vector points[] = {Vector(0.3f, 0.2f, 0.1f), Vector(5.0f, -2.0f, 0.0f), Vector(0.0f, 0.0f, -3.0f),
                                    Vector(1e6f, 1e6f, 1e6f), Vector(0.0f, 0.0f, 0.0f)};
    static const Vector normals[] = {Vector(0.0f, 0.0f, 1.0f), Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, -1.0f),
                                     Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)};
    sc.hitKind = 1;
    sc.shadePointF = points[which];
    sc.shadePoint = TracePoint(points[which]);
    sc.smoothNormal = sc.geomNormal = sc.bumpedNormal = normals[which];
    sc.rayDir = -normals[which];
}

template <class Interface>
Interface* interfaceOf(Plugin* plugin, InterfaceID id) {
    return static_cast<Interface*>(PluginBase::getInterface(plugin, id));
}

// One shading call through every interface the plug-in answers, at each shading point.
void shade(SceneHost& host, Plugin* plugin) {
    StandInRenderer::setCallingThreadIndex(0);
    QuilContext* sc = host.getRenderer().getShadeContext(0);
    if (!sc) return;
    TextureInterface* colour = colorTextureOf(plugin);
    UVWGenInterface* generator = uvwGenOf(plugin);
    auto* floats = interfaceOf<TextureFloatInterface>(plugin, TextureInterfaceIDs::TextureFloat);
    auto* ints = interfaceOf<TextureIntInterface>(plugin, TextureInterfaceIDs::TextureInt);
    auto* vectors = interfaceOf<TextureVectorInterface>(plugin, TextureInterfaceIDs::TextureVector);
    auto* matrices = interfaceOf<TextureMatrixInterface>(plugin, TextureInterfaceIDs::TextureMatrix);
    auto* transforms = interfaceOf<TextureTransformInterface>(plugin, TextureInterfaceIDs::TextureTransform);
    auto* light = interfaceOf<LightInterface>(plugin, LightInterfaceIDs::Light);
    for (int which = 0; which < 5; ++which) {
        placeContext(*sc, which);
        bool valid = false;
        if (colour) colour->getTexColor(*sc);
        if (generator) {
            generator->getUVW(*sc, &valid);
            generator->getUVWTransform(*sc, &valid);
        }
        if (floats) floats->getTexFloat(*sc);
        if (ints) ints->getTexInt(*sc);
        if (vectors) vectors->getTexVector(*sc);
        if (matrices) matrices->getTexMatrix(*sc);
        if (transforms) transforms->getTexTransform(*sc);
        if (light) {
            PassBrdf brdf;
            Color result;
            light->getLightAt(result, *sc, brdf, 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in{data, size};
    const std::unique_ptr<SceneHost> scene = newScene();
    SceneHost& h = *scene;
    const int classes = h.getNumPluginDescs();
    QuilPluginDesc* desc = h.getPluginDesc(in.upTo(classes));
    QuilPluginDesc* partnerDesc = h.getPluginDesc(in.upTo(classes));
    Plugin* partner = partnerDesc ? h.createPlugin(partnerDesc->getName()) : nullptr;
    Plugin* plugin = desc ? h.createPlugin(desc->getName()) : nullptr;
    static const bool trace = std::getenv("QUIL_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "class %s, partner %s\n", desc ? desc->getName() : "-", partnerDesc ? partnerDesc->getName() : "-");
    const QuilParameterListDesc* params = desc ? desc->getParameterDesc() : nullptr;
    if (plugin && params && params->getNumParams() > 0) {
        const int count = 1 + in.byte() % 8;
        for (int i = 0; i < count; ++i) {
            const QuilParamDesc& param = *params->getParamDesc(in.upTo(params->getNumParams()));
            if (param.getType() >= TYPE_OUTPUT_TEXTURE) continue;
            if (trace) std::fprintf(stderr, "  %s\n", param.getName());
            h.setParam(plugin, param.getName(), hostileValue(param, in, plugin, partner));
        }
    }
    try {
        h.renderBegin();
        h.frameBegin(0.0);
        if (plugin && !in.hugeCount) shade(h, plugin);
        h.frameEnd();
        h.renderEnd();
    } catch (const char*) {
        // A failed allocation, reported and thrown as text: the renderer ends the render.
    }
    return 0;
}
