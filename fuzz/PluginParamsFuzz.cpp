// Hostile parameter values for every plug-in class of the built libraries, driven as the
// renderer drives them. The bytes choose a class and a partner plug-in, then up to eight
// parameters and a value for each: NaN, infinities, 0, negatives, 1e30, huge integers, empty
// and mismatched lists, the plug-in itself, the partner (a UVW generator where a texture goes,
// a light where a generator goes) or a value of another type. Then render and frame begin,
// shading through each interface and output the plug-in answers (PluginParamsDrive.h), frame
// and render end, and deletion. When every value in force lies in the renderer's range, every
// number returned must be finite (PluginParamsCheck.h). A failed allocation thrown as text ends
// the input's render, as it ends the renderer's. An input that takes longer than its time
// budget is a hang: the run ends naming it. Counts are bounded per shading call, so the budget
// holds for the largest counts too.
//
// The libraries come from QUIL_FUZZ_PLUGIN_DIR, else the build's plug-in folder; they are loaded
// once per process. QUIL_FUZZ_TRACE set in the environment names each class and parameter on
// the standard error before it is used; QUIL_FUZZ_INPUT_SECONDS sets the budget (default 120 s:
// the slowest inputs, large sphere lights, take some 30 s in a sanitized build on a busy machine).
// Run from a scratch folder: a plug-in given an empty file name may write there.
#include <csignal>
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
#include <unistd.h>

#include "PluginParamsCheck.h"
#include "PluginParamsDrive.h"
#include "qutils/SceneHost.h"

using namespace QUtils;
using plugin_params::currentInput;

namespace {

// Reads the input front to back; past its end every read is 0. Notes the text of the value
// being made, whether each of its numbers lies in the renderer's range, and its integer when it
// is a single one.
struct ByteReader {
    ByteReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    const uint8_t* data;
    size_t size;
    bool integerTarget = false;  // the value goes to an integer parameter
    plugin_params::Setting value;
    uint8_t byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    // The reads are sequenced, so that an input means the same in every build.
    int upTo(int count) {
        if (count <= 0) return 0;
        const int low = byte();
        const int high = byte();
        return int((low | (high << 8)) % count);
    }
};

const float hostileFloats[] = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, -1.0f, 1e30f, -1e30f,
                               1e-30f, FLT_MIN, 0.5f, 2.0f, 65536.0f, 1e6f, 3.0f, 1.0f};
static_assert(sizeof hostileFloats / sizeof *hostileFloats == 16, "a double's byte picks one of 16 numbers");
const int hostileInts[] = {0, -1, 1, INT_MAX, INT_MIN, 65536, 1000000, 7, 2, 46341, -65536, 3};
const char* const hostileStrings[] = {"", "%s%s%s%n%x", "no/such/folder/file.png", "\xff\xfe\x01",
                                      "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"};

template <class T, size_t N>
T pick(ByteReader& in, const T (&table)[N]) {
    return table[in.byte() % N];
}

void note(ByteReader& in, const char* text) {
    if (!in.value.text.empty()) in.value.text += ' ';
    in.value.text += text;
}

// A number of the value; an integer parameter reads it by the integers' range.
void noteNumber(ByteReader& in, double value, bool integer) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    note(in, text);
    const bool inRange = integer || in.integerTarget ? plugin_params::integerInRange(value) : plugin_params::floatInRange(value);
    if (!inRange) in.value.inRange = false;
}

float hostileFloat(ByteReader& in) {
    const float value = pick(in, hostileFloats);
    noteNumber(in, value, false);
    return value;
}

// Each value's numbers are read in order, x before y before z, in every build.
Vector hostileVector(ByteReader& in) {
    const float x = hostileFloat(in);
    const float y = hostileFloat(in);
    const float z = hostileFloat(in);
    return Vector(x, y, z);
}

Color hostileColor(ByteReader& in) {
    const Vector v = hostileVector(in);
    return Color(v.x, v.y, v.z);
}

AColor hostileAColor(ByteReader& in) {
    const Color colour = hostileColor(in);
    return AColor(colour, hostileFloat(in));
}

Matrix hostileMatrix(ByteReader& in) {
    switch (in.byte() % 3) {
        case 0: return Matrix(0.0f);
        case 1: {
            const Vector a = hostileVector(in);
            const Vector b = hostileVector(in);
            return Matrix(a, b, hostileVector(in));
        }
        default: return Matrix(hostileFloat(in));
    }
}

Transform hostileTransform(ByteReader& in) {
    const Matrix m = hostileMatrix(in);
    return Transform(m, hostileVector(in));
}

// A value of the given parameter type, hostile in its numbers.
ParamItem valueOfType(int type, ByteReader& in) {
    switch (type) {
        case TYPE_INT: case TYPE_TEXTURE_INT: {
            const int value = pick(in, hostileInts);
            noteNumber(in, value, true);
            in.value.isInteger = true;
            in.value.integer = value;
            return ParamItem::fromInt(value);
        }
        case TYPE_FLOAT: case TYPE_TEXTURE_FLOAT: return ParamItem::fromFloat(hostileFloat(in));
        case TYPE_DOUBLE: {
            // One byte picks the number and whether it is scaled past the float range, where a
            // double reaches a float parameter as an infinity.
            const uint8_t choice = in.byte();
            const double value = double(hostileFloats[choice % 16]) * (choice & 16 ? 1e10 : 1.0);
            noteNumber(in, value, false);
            return ParamItem::fromDouble(value);
        }
        case TYPE_BOOL: {
            const bool value = in.byte() & 1;
            note(in, value ? "true" : "false");
            return ParamItem::fromBool(value);
        }
        case TYPE_VECTOR: case TYPE_TEXTURE_VECTOR: return ParamItem::fromVector(hostileVector(in));
        case TYPE_COLOR: return ParamItem::fromColor(hostileColor(in));
        case TYPE_ACOLOR: case TYPE_TEXTURE: return ParamItem::fromAColor(hostileAColor(in));
        case TYPE_MATRIX: case TYPE_TEXTURE_MATRIX: return ParamItem::fromMatrix(hostileMatrix(in));
        case TYPE_TRANSFORM: case TYPE_TEXTURE_TRANSFORM:
            return ParamItem::fromTransform(hostileTransform(in));
        case TYPE_STRING: {
            const char* value = pick(in, hostileStrings);
            note(in, ("\"" + std::string(value) + "\"").c_str());
            return ParamItem::fromString(value);
        }
        default: {
            const int value = pick(in, hostileInts);
            noteNumber(in, value, true);
            return ParamItem::fromInt(value);
        }
    }
}

const int scalarTypes[] = {TYPE_INT, TYPE_FLOAT, TYPE_DOUBLE, TYPE_BOOL, TYPE_VECTOR, TYPE_COLOR,
                           TYPE_ACOLOR, TYPE_MATRIX, TYPE_TRANSFORM, TYPE_STRING};

// A list of 0 to 40 elements, of the parameter's type or of hostile integers.
ParamItem hostileList(int type, ByteReader& in, Plugin* self, Plugin* partner) {
    std::vector<ParamItem> items(size_t(in.byte() % 41));
    note(in, "[");
    for (ParamItem& item : items) {
        const int kind = in.byte() % 8;
        if (kind == 0) {
            item = ParamItem::fromPlugin(partner);
            note(in, "partner");
        } else if (kind == 1) {
            item = ParamItem::fromPlugin(self);
            note(in, "itself");
        } else {
            item = valueOfType(kind == 2 ? TYPE_INT : type, in);
        }
    }
    note(in, "]");
    in.value.isInteger = false;
    return ParamItem::list(std::move(items));
}

ParamItem hostileValue(const QuilParamDesc& param, ByteReader& in, Plugin* self, Plugin* partner) {
    in.integerTarget = param.getType() == TYPE_INT || param.getType() == TYPE_TEXTURE_INT;
    switch (in.byte() % 8) {
        case 0: note(in, "itself"); return ParamItem::fromPlugin(self);
        case 1: note(in, "partner"); return ParamItem::fromPlugin(partner);
        case 2: note(in, "partner's uvw_coords"); return ParamItem::fromPlugin(partner, "uvw_coords");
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

unsigned inputSeconds() {
    const char* text = std::getenv("QUIL_FUZZ_INPUT_SECONDS");
    const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
    return seconds > 0 && seconds < 86400 ? unsigned(seconds) : 120u;
}

// What names the input being driven when its budget runs out, written before the alarm is set.
std::string& overBudgetText() {
    static std::string text;
    return text;
}

void overBudget(int) {
    const std::string& text = overBudgetText();
    if (write(STDERR_FILENO, text.data(), text.size()) < 0) {}
    std::abort();
}

// Arms the alarm for one input; disarmed when it goes out of scope.
struct InputBudget {
    explicit InputBudget(const plugin_params::HostileInput& input) {
        static const unsigned seconds = inputSeconds();
        static const bool installed = std::signal(SIGALRM, overBudget) != SIG_ERR;
        (void)installed;
        std::string& text = overBudgetText();
        text = "input over its budget of " + std::to_string(seconds) + " s (a hang) in class " + input.className + ", given:\n";
        for (const plugin_params::Setting& setting : input.settings) text += "  " + setting.name + " = " + setting.text + "\n";
        alarm(seconds);
    }
    ~InputBudget() { alarm(0); }
    InputBudget(const InputBudget&) = delete;
    InputBudget& operator=(const InputBudget&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const std::unique_ptr<SceneHost> scene = newScene();
    SceneHost& h = *scene;
    const int classes = h.getNumPluginDescs();
    QuilPluginDesc* desc = h.getPluginDesc(in.upTo(classes));
    QuilPluginDesc* partnerDesc = h.getPluginDesc(in.upTo(classes));
    Plugin* partner = partnerDesc ? h.createPlugin(partnerDesc->getName()) : nullptr;
    Plugin* plugin = desc ? h.createPlugin(desc->getName()) : nullptr;
    static const bool trace = std::getenv("QUIL_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "class %s, partner %s\n", desc ? desc->getName() : "-", partnerDesc ? partnerDesc->getName() : "-");
    plugin_params::HostileInput& input = currentInput();
    input = plugin_params::HostileInput();
    input.className = desc ? desc->getName() : "";
    const QuilParameterListDesc* params = desc ? desc->getParameterDesc() : nullptr;
    if (plugin && params && params->getNumParams() > 0) {
        const int count = 1 + in.byte() % 8;
        for (int i = 0; i < count; ++i) {
            const QuilParamDesc& param = *params->getParamDesc(in.upTo(params->getNumParams()));
            if (param.getType() >= TYPE_OUTPUT_TEXTURE) continue;
            if (trace) std::fprintf(stderr, "  %s\n", param.getName());
            in.value = plugin_params::Setting();
            in.value.name = param.getName();
            h.setParam(plugin, param.getName(), hostileValue(param, in, plugin, partner));
            input.settings.push_back(in.value);
        }
    }
    input.judgeValuesInForce();
    const InputBudget budget(input);
    try {
        h.renderBegin();
        h.frameBegin(0.0);
        if (plugin) plugin_params::driveInterfaces(h, plugin);
        h.frameEnd();
        h.renderEnd();
    } catch (const char*) {
        // A failed allocation, reported and thrown as text: the renderer ends the render.
    }
    return 0;
}
