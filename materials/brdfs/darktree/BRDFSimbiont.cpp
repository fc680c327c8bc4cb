// BRDFSimbiont: parameters, frame set-up with the DarkTree engine, pools and the descriptor.
// The per-hit evaluation is in BRDFSimbiontHit.cpp.
#include "materials/brdfs/darktree/BRDFSimbiont.h"

#include <string>

#include "materials/brdfs/darktree/DarkTreeEngineInit.h"
#include "platform/os/ThreadCLocale.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

// Adds the five parameters of tweak n. The constructor binds members by the same names, such as
// tweak_int_0, so a change of prefix or numbering has to be made in both places.
void describeTweak(QuilParameterListDesc& params, int n) {
    const std::string i = std::to_string(n);
    params.addParamBool(("tweak_enable_" + i).c_str(), false, PARAM_SINGLE, ("Enable tweak " + i).c_str());
    params.addParamString(("tweak_name_" + i).c_str(), "", PARAM_SINGLE, ("Tweak " + i + " name").c_str());
    params.addParamTextureInt(("tweak_int_" + i).c_str(), PARAM_SINGLE, ("Tweak " + i + " int/bool value").c_str());
    params.addParamTextureFloat(("tweak_float_" + i).c_str(), PARAM_SINGLE, ("Tweak " + i + " float value").c_str());
    params.addParamTexture(("tweak_color_" + i).c_str(), PARAM_SINGLE, ("Tweak " + i + " color value").c_str());
}

// Answers null when the renderer or its sequence data is missing, so callers test the result
// before they log.
ProgressCallback* logOf(QuilRenderer* renderer) {
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    return sequence ? sequence->progress : nullptr;
}

// dteTweak_Type's kinds as the material hands them on: 1 float, 2 integer, 5 colour, 0 none.
int tweakKindOf(int engineType) {
    // A type not listed, such as 4, gives kind 0. evalChannels has no branch for that kind and
    // leaves the tweak out of what it sends.
    switch (engineType) {
        case 1: case 6: case 7: return 1;
        case 2: case 3: return 2;
        case 5: return 5;
        default: return 0;
    }
}

}  // namespace

// Fills the one shared list on the first call; later calls find it non-empty and return it
// unchanged, so no parameter is added twice.
QuilParameterListDesc* BRDFSimbiont::parameters() {
    static QuilParameterListDesc params;
    if (params.getNumParams() != 0) return &params;
    params.addParamString("file", "", PARAM_SINGLE, "DarkTree shaded (.dsts) file", "displayName=(File)");
    params.addParamPlugin("uvwgen", TextureInterfaceIDs::UVWGen, PARAM_SINGLE,
                          "The uvw space that will be used for DarkTree evaluation");
    params.addParamFloat("bump_scale", 1.0f, PARAM_SINGLE, "Bump Scale", "displayName=(Bump Scale)");
    params.addParamFloat("near_camera_dist", 0.0f, PARAM_SINGLE, "Near Camera Distance", "displayName=(Near)");
    params.addParamFloat("far_camera_dist", 5.0f, PARAM_SINGLE, "Far Camera Distance", "displayName=(Far)");
    for (int n = 0; n < numTweaks; ++n) describeTweak(params, n);
    return &params;
}

// Gives the parameter list the address of a member for each parameter. The other methods read
// those members and do not look parameters up by name, so a parameter added to parameters() needs
// its binding here.
BRDFSimbiont::BRDFSimbiont(QuilPluginDesc* desc) : QuilBSDF(desc) {
    QuilParameterList* list = getParameterList();
    list->setParamCache("file", &file);
    list->setParamCache("uvwgen", &uvwgen);
    list->setParamCache("bump_scale", &bumpScale);
    list->setParamCache("near_camera_dist", &nearDist);
    list->setParamCache("far_camera_dist", &farDist);
    for (int n = 0; n < numTweaks; ++n) {
        const std::string i = std::to_string(n);
        list->setParamCache(("tweak_enable_" + i).c_str(), &tweakEnable[n]);
        list->setParamCache(("tweak_name_" + i).c_str(), &tweakName[n]);
        list->setParamCache(("tweak_int_" + i).c_str(), &tweakInt[n]);
        list->setParamCache(("tweak_float_" + i).c_str(), &tweakFloat[n]);
        list->setParamCache(("tweak_color_" + i).c_str(), &tweakColor[n]);
    }
    glossyReflection.cutoff = 0.01f;
    // glossyMode is a constant 0 with an in-class initialiser, already set when this body runs, so
    // the value stored is 2.
    glossyReflection.trace_reflections = glossyMode ? 1 : 2;
}

// Destroys an instance that frameEnd has not already released. The exception is swallowed because
// one that left a destructor would end the process.
BRDFSimbiont::~BRDFSimbiont() {
    if (engine) {
        try {
            dteDestroy(engine);
        } catch (...) {
        }
    }
}

void BRDFSimbiont::frameBegin(QuilRenderer* renderer) {
    QuilBSDF::frameBegin(renderer);
    loadDarkTreeMaterial(renderer);
}

// Goes through engine start, instance, file and type in that order. materialType stays 0 unless
// all four succeed, and it is the one value a hit tests before asking the engine for channels.
// Pools and hit cache are set up even after a failure, so that hits can still be shaded red.
void BRDFSimbiont::loadDarkTreeMaterial(QuilRenderer* renderer) {
    ProgressCallback* log = logOf(renderer);
    const int threads = renderer ? renderer->getNumRenderThreads() : 0;
    const char* fileName = file ? file : "";
    // Starting from 0 means a failed engine start leaves no handle for readTweaks, frameEnd or the
    // destructor to use.
    engine = 0;
    const int ready = initDarkTreeEngine(log);
    {
        // The braces limit this guard to creating the instance, loading the file and reading its
        // type; the messages and set-up after them run without it.
        ThreadCLocale numbers;
        materialType = 0;
        if (ready) {
            try {
                engine = dteCreate(threads, 0);
                if (engine) {
                    if (log) log->info("DarkTree engine instance created");
                    dteLoad(engine, fileName);
                    materialType = dteType(engine);
                } else if (log) {
                    log->warning("Failed to create DarkTree engine instance");
                }
            } catch (...) {
                // The throw may come after dteCreate succeeded. The handle is then kept for
                // frameEnd to destroy, while the zero type keeps hits away from it.
                materialType = 0;
                if (log) log->warning("Error creating DarkTree engine instance");
            }
        }
    }
    if (log) {
        if (materialType == 0)
            log->warning("DarkTree material \"%s\" failed to load.\n", fileName);
        else if (materialType == DTE_TYPE_MATERIAL)
            log->status("DarkTree material \"%s\" loaded.\n", fileName);
        else
            log->warning("DarkTree material \"%s\" is of invalid type.\n", fileName);
    }
    uvwGenIface = uvwgen ? uvwGenOf(uvwgen) : nullptr;
    // evalChannels multiplies both the sample point and the filter size by this, so the two must
    // keep sharing one scale.
    evalScale = 0.0254f;
    pools.init(threads);
    hitCache.reset(renderer);
    readTweaks();
}

// Resolves tweak names to engine tags once per frame, so that hits need no lookup by name. It
// needs the live instance and therefore runs after loading.
void BRDFSimbiont::readTweaks() {
    tweakCount = 0;
    if (!engine) return;
    for (int n = 0; n < numTweaks; ++n) {
        if (!tweakEnable[n]) continue;
        // This is the last enabled index plus one, not the number enabled: with tweaks 0 and 5 on
        // it is 6, and evalChannels skips the disabled ones between.
        tweakCount = n + 1;
        const char* name = tweakName[n] ? tweakName[n] : "";
        try {
            tweakTag[n] = dteTweak_AccessTag(engine, name);
            tweakKind[n] = tweakKindOf(dteTweak_Type(engine, name));
        } catch (...) {
            // A tag of -1 makes evalChannels pass over this tweak while the others still work.
            tweakTag[n] = -1;
            tweakKind[n] = 0;
        }
    }
}

// Frees the sampler memory, so samplers handed out during the frame must no longer be in use. The
// handle is zeroed even if dteDestroy throws, which keeps the destructor from destroying it again.
void BRDFSimbiont::frameEnd(QuilRenderer*) {
    pools.freeMem();
    try {
        if (engine) dteDestroy(engine);
    } catch (...) {
    }
    engine = 0;
    // Nothing may ask the destroyed instance for channels: hits outside a frame shade red.
    materialType = 0;
    hitCache.freeMem();
}

// The pool is looked up first, so a thread without one gets null before any engine call is made.
BSDFSampler* BRDFSimbiont::newBSDF(QuilContext& sc, int flags) {
    ObjectPool<Element>* pool = pools.pool(sc.threadIndex);
    return pool ? evalDarkTreeChannels(sc, flags, *pool) : nullptr;
}

// newBSDF handed out the bump member inside the element, not the element itself. The way back is
// through wrappedBSDF, which buildLayers pointed at the enclosing MyBSDF, and from there down to
// the pool element. The element goes to the pool of the thread index in sc.
void BRDFSimbiont::deleteBSDF(QuilContext& sc, BSDFSampler* bsdf) {
    BumpBRDFSampler* wrapper = static_cast<BumpBRDFSampler*>(bsdf);
    if (!wrapper || !wrapper->wrappedBSDF) return;
    pools.giveBack(sc.threadIndex, static_cast<Element*>(static_cast<MyBSDF*>(wrapper->wrappedBSDF)));
}

namespace {

class BRDFSimbiontDesc : public UserPluginDesc<BRDFSimbiont> {
public:
    using UserPluginDesc<BRDFSimbiont>::UserPluginDesc;
    const char* getAboutText() override {
        return "DarkTree materials through the DarkTree engine.\n"
               "DarkTree and the DarkTree engine are the work of their authors.\n";
    }
};

// parameters() is called during static initialisation; its list is a function-local static, so it
// is constructed by the time it is needed.
BRDFSimbiontDesc brdfSimbiontDesc(2007121201, "BRDFSimbiont", BRDFSimbiont::parameters(), {InterfaceIDs::BSDF});

}  // namespace

}  // namespace QUtils

QUIL_SINGLE_PLUGIN_LIBRARY("BRDFSimbiont", "DarkTree Simbiont BRDF plugin for Quil", QUtils::brdfSimbiontDesc)
