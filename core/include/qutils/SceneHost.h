// What the renderer core does with plug-in libraries, for tests and the stand-in's own users:
// load libraries, create plug-ins by name or ID, give them parameter values and run render and
// frame begin and end with a stand-in renderer.
//
//     QUtils::SceneHost host;
//     host.loadFolder(QUIL_PLUGIN_DIR);
//     Plugin* tex = host.createPlugin("TexChecker");
//     host.setParam(tex, "color1", QUtils::ParamItem::fromAColor({1, 0, 0, 1}));
//     host.renderBegin();
//     host.frameBegin(0.0);   // caches every plug-in's bound parameters at time 0
//     QUtils::QuilContext* rc = host.getRenderer().getShadeContext(0);  // render thread 0's
//     ... call the plug-in through its interfaces with *rc ...
//     host.frameEnd();
//     host.renderEnd();
//
// Descriptors register in load order; a descriptor whose plug-in ID is already registered is
// skipped with a warning in the log. Render and frame calls reach the plug-ins in creation order.
// The destructor deletes the remaining plug-ins, unregisters every descriptor and unloads the
// libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/Api.h"
#include "qutils/ParamValue.h"
#include "qutils/PluginFactory.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"
#include "qutils/ThreadManager.h"

namespace QUtils {

// A renderer whose sequence and frame data tests fill in. Its log is the sequence's progress
// object; it records every message with its level. Its thread manager (one worker per
// processor) is the sequence's, and each render thread has its own shading context.
class QUIL_API StandInRenderer : public QuilRenderer {
public:
    StandInRenderer();
    QuilSequenceData* getSequenceData() override { return &sequence; }
    QuilFrameData* getFrameData() override { return &frame; }

    // Sets the number of render threads and sizes the shading contexts to match.
    void setThreadCount(int count);
    // The shading context of a render thread: its threadIndex is the thread's index, its
    // frameData this renderer's frame and its renderer this renderer. Null for an index outside the render threads. The
    // contexts follow sequence.threadCount (a caller may have changed it directly): this call
    // and setThreadCount add or drop contexts, so both belong to the control thread, and a
    // context pointer stays valid until the count changes.
    QuilContext* getShadeContext(int thread) override;
    // A copy of the thread's context, deleted by releaseShadeContext; liveShadeContexts counts
    // the contexts handed out and not yet released (render threads may call both at once; the
    // count is changed atomically).
    QuilContext* newShadeContext(int thread) override;
    void releaseShadeContext(QuilContext* context) override;
    int liveShadeContexts = 0;
    // The calling thread's index is what that thread last set with setCallingThreadIndex
    // (-1 until it does): tests play render threads this way.
    int getCallingThreadIndex() override;
    static void setCallingThreadIndex(int index);
    // Records every call (then does what the core's does).
    struct CameraSamplerCall {
        QuilCamera* sampler;
        int flag;
        QuilCamera* owner;
    };
    void setCameraRaySampler(QuilCamera* sampler, int flag, QuilCamera* owner) override;
    std::vector<CameraSamplerCall> cameraSamplerCalls;
    // Traces the context's ray through the collector (SceneCollector::intersect): the ray from
    // rayOrigin along raySpan over [rayStart, rayEnd] at motionTime, on the context's thread.
    int intersect(QuilContext& rc, IntersectionData& record) override;
    // The environment is scripted: environmentScript(rayDir) when set, else the context's own
    // environment lookup (QuilContext::evalEnvironment).
    void evalEnvironment(QuilContext& rc) override;
    std::function<Color(const Vector& dir)> environmentScript;

    QuilSequenceData sequence;
    QuilFrameData frame;
    ProgressCallback log;
    SceneCollector collector;
    ThreadManager threads;
    // The scene box the sequence data reports (set by the test).
    QuilScene scene;

private:
    void fitContexts();
    std::vector<QuilContext> contexts;
};

// The parameter interface of a plug-in object, or null.
inline QuilPluginInterface* getQuilPluginInterface(PluginBase* plugin) {
    return static_cast<QuilPluginInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::QuilPlugin));
}

class QUIL_API SceneHost : public QuilPluginHost {
public:
    SceneHost();
    ~SceneHost() override;
    SceneHost(const SceneHost&) = delete;
    SceneHost& operator=(const SceneHost&) = delete;

    // Loads every file of the folder that matches the pattern, in name order. Returns the number
    // of plug-in libraries loaded; files that do not load (a static constructor that throws
    // included) or lack getLibDesc are reported to the log as warnings and skipped.
    int loadFolder(const char* folder, const char* pattern = "quil_*.so");
    // Loads one library and registers its descriptors; null when it is not a plug-in library.
    PluginLibDesc* loadLibrary(const char* path);

    // Registered descriptors. The lookups by name and ID find the core's own plug-ins (such as
    // "BitmapBuffer") after them; those are not counted. The renderer publishes the host's
    // plug-in factory (PluginFactory.h), which finds the same descriptors by name.
    int getNumPluginDescs() const;
    // The registered descriptor at an index in load order, or null outside [0, count).
    QuilPluginDesc* getPluginDesc(int index) const;
    QuilPluginDesc* findPluginDesc(const char* name) const;
    QuilPluginDesc* findPluginDesc(uint64_t pluginID) const;

    // A new plug-in object (null for an unknown type or when the descriptor makes none). It gets
    // the next instance ID (from 1) and the name, when given. Instance IDs stay within 1 to
    // 2^31-1: after 2^31-1 they start again at 1, skipping the IDs of live objects, so "%d" of
    // the low 32 bits names each live object distinctly.
    Plugin* createPlugin(const char* typeName, const char* instanceName = nullptr);
    Plugin* createPlugin(uint64_t pluginID, const char* instanceName = nullptr);
    // The ID the next object gets (tests reach the wrap with it); 0 or above 2^31-1 means 1.
    void setNextInstanceID(uint64_t id);
    // Deletes an object made by this host; returns 0 for any other pointer.
    int deletePlugin(Plugin* plugin);

    // Parameter values, through the plug-in's setParameter. Return 1, or 0 when the plug-in has
    // no parameter of that name (reported to the log as a warning). A value that refers back to
    // the plug-in, directly or through the parameters of the plug-ins it names, is refused with
    // one error naming both, and the parameter is left unset (0).
    int setParam(Plugin* plugin, const char* name, const ParamItem& value);
    int setParamKeys(Plugin* plugin, const char* name, const std::vector<std::pair<double, ParamItem>>& keys);
    // The plug-in's parameter, or null.
    QuilPluginParameter* getParam(Plugin* plugin, const char* name);
    // The instance name of a plug-in this host made (its type name when it has none); "" for
    // any other object.
    const char* nameOf(PluginBase* object) const;

    // The render loop, over every plug-in in creation order. frameBegin sets the frame time
    // and the frame number (the time rounded down; the rest of the frame data stays as the
    // caller filled it). Settings plug-ins (settings
    // interface or render-view extension) set up the sequence data at the start of renderBegin
    // and their frame data at the end of frameBegin.
    // A renderer replacement installed in the sequence data (a manager with a renderer kind,
    // LightManager.h) is driven too: its beginRender after the plug-ins' render begin, its
    // beginFrame after the frame set-up, its renderFrame from renderFrame (which does nothing
    // else), and its endFrame and endRender before the plug-ins' frame and render end.
    void renderBegin();
    void frameBegin(double time);
    void renderFrame();
    void frameEnd();
    void renderEnd();

    StandInRenderer& getRenderer();
    ProgressCallback& getLog();

    // The host side of registration.
    void addPluginDesc(QuilPluginDesc* desc) override;
    void removePluginDesc(QuilPluginDesc* desc) override;
    int registerParam(QuilPluginDesc* desc, int index, const char* name, int type, int count,
                      const char* help) override;

private:
    struct Impl;
    Impl* impl;
};

}  // namespace QUtils
