#include "qutils/SceneHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CorePlugins.h"
#include "framework/plugin/RenderSettings.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/FileSystem.h"
#include "qutils/LightManager.h"
#include "qutils/SceneInterface.h"

namespace QUtils {

namespace {

struct LoadedLibrary {
    os::LibraryHandle handle;
    PluginLibDesc* libDesc;
};

struct Created {
    Plugin* plugin;
    PluginDesc* desc;
};

}  // namespace

// The renderer's plug-in factory: descriptors as the host finds them.
class HostPluginFactory : public PluginFactoryInterface, public PluginManager {
public:
    explicit HostPluginFactory(SceneHost& host) : host(host) {}
    PluginManager* getPluginManager() override { return this; }
    PluginDesc* getPluginDesc(const char* name) override { return host.findPluginDesc(name); }

private:
    SceneHost& host;
};

// The renderer's scene interface: the host's plug-ins in creation order.
class HostScene : public QuilSceneInterface, public ScenePluginEnumerator {
public:
    explicit HostScene(const std::vector<Created>& plugins) : plugins(plugins) {}
    ScenePluginEnumerator* getPluginEnumerator() override { return this; }
    int enumPlugins(EnumScenePluginCallback* callback) override {
        if (!callback) return 0;
        const std::vector<Created> listed = plugins;  // a callback may not change the loop
        int visited = 0;
        for (const Created& c : listed) {
            ++visited;
            if (!(*callback)(c.plugin)) break;
        }
        return visited;
    }

private:
    const std::vector<Created>& plugins;
};

struct SceneHost::Impl {
    explicit Impl(SceneHost& host) : factory(host), scene(plugins) {
        renderer.addInterface(&factory, 0);
        renderer.addInterface(&scene, 0);
    }

    HostPluginFactory factory;  // outlives the renderer that lists it
    std::vector<LoadedLibrary> libraries;
    std::vector<QuilPluginDesc*> descs;  // registered, in registration order
    std::vector<Created> plugins;        // alive, in creation order
    HostScene scene;
    uint64_t nextInstanceID = 1;
    StandInRenderer renderer;

    // Registers the descriptors of a freshly loaded library with the host.
    class Attach : public EnumPluginDescCallback {
    public:
        explicit Attach(SceneHost& host) : host(host) {}
        int operator()(PluginDesc* desc) override {
            if (QuilPluginDesc* other = host.findPluginDesc(desc->getPluginID())) {
                host.getLog().warning("Duplicate plugin IDs: %s and %s\n", other->getName(), desc->getName());
                return 1;
            }
            desc->registerPlugin(&host);
            return 1;
        }

    private:
        SceneHost& host;
    };

    class Detach : public EnumPluginDescCallback {
    public:
        explicit Detach(SceneHost& host) : host(host) {}
        int operator()(PluginDesc* desc) override {
            desc->unregisterPlugin(&host);
            return 1;
        }

    private:
        SceneHost& host;
    };

    // Deletes the objects (newest first, so nothing outlives the code of its library), then
    // unregisters the descriptors and unloads the libraries, newest first.
    void releaseLibraries(SceneHost& host) {
        while (!plugins.empty()) host.deletePlugin(plugins.back().plugin);
        for (auto it = libraries.rbegin(); it != libraries.rend(); ++it) {
            Detach detach(host);
            it->libDesc->enumPluginDescs(&detach);
            os::unloadLibrary(it->handle);
        }
        libraries.clear();
    }

    // At process exit the static destructors of a loaded library (its descriptors among them)
    // run before those of every static made before the library was loaded, such as a host
    // that lives for the whole program: that host would then delete its objects through
    // descriptors already destroyed. So each load is followed by an exit step, which runs
    // before the statics of the libraries loaded until then are destroyed, and releases the
    // libraries of every host still alive; a host destroyed later finds nothing left to do.
    struct LiveHosts {
        std::mutex lock;
        std::vector<SceneHost*> hosts;
    };
    // Never destroyed: a host may be destroyed after the core's own statics.
    static LiveHosts& liveHosts() {
        static LiveHosts* live = new LiveHosts;
        return *live;
    }
    static void releaseLiveHostsAtExit() {
        LiveHosts& live = liveHosts();
        std::lock_guard<std::mutex> hold(live.lock);
        for (SceneHost* host : live.hosts) host->impl->releaseLibraries(*host);
    }
};

StandInRenderer::StandInRenderer() {
    sequence.progress = &log;
    sequence.collector = &collector;
    sequence.threadManager = &threads;
    sequence.scene = &scene;
    fitContexts();
}

void StandInRenderer::setThreadCount(int count) {
    sequence.threadCount = count;
    fitContexts();
}

QuilContext* StandInRenderer::getShadeContext(int thread) {
    fitContexts();
    return thread >= 0 && thread < int(contexts.size()) ? &contexts[thread] : nullptr;
}

QuilContext* StandInRenderer::newShadeContext(int thread) {
    QuilContext* own = getShadeContext(thread);
    if (!own) return nullptr;
    __atomic_add_fetch(&liveShadeContexts, 1, __ATOMIC_RELAXED);  // render threads make their own
    QuilContext* context = new QuilContext(*own);
    context->raySerial = QuilContext::nextRaySerial();
    return context;
}

void StandInRenderer::releaseShadeContext(QuilContext* context) {
    if (!context) return;
    __atomic_sub_fetch(&liveShadeContexts, 1, __ATOMIC_RELAXED);
    delete context;
}

namespace {
thread_local int callingThreadIndex = -1;
}  // namespace

int StandInRenderer::getCallingThreadIndex() { return callingThreadIndex; }

void StandInRenderer::setCameraRaySampler(QuilCamera* sampler, int flag, QuilCamera* owner) {
    cameraSamplerCalls.push_back({sampler, flag, owner});
    QuilRenderer::setCameraRaySampler(sampler, flag, owner);
}

int StandInRenderer::intersect(QuilContext& rc, IntersectionData& record) {
    RayRecord ray = contextRay(rc);
    return collector.intersect(ray, record);
}

void StandInRenderer::evalEnvironment(QuilContext& rc) {
    if (environmentScript)
        rc.mtlResult.color = environmentScript(rc.rayDir);
    else
        rc.evalEnvironment();
}

void StandInRenderer::setCallingThreadIndex(int index) { callingThreadIndex = index; }

void StandInRenderer::fitContexts() {
    const int count = sequence.threadCount > 0 ? sequence.threadCount : 0;
    const int kept = int(contexts.size());
    if (count == kept) return;
    contexts.resize(count);
    for (int i = kept; i < count; ++i) {
        contexts[i].threadIndex = i;
        contexts[i].frameData = &frame;
        contexts[i].renderer = this;
    }
}

SceneHost::SceneHost() : impl(new Impl(*this)) {
    Impl::LiveHosts& live = Impl::liveHosts();
    std::lock_guard<std::mutex> hold(live.lock);
    live.hosts.push_back(this);
}

SceneHost::~SceneHost() {
    {
        Impl::LiveHosts& live = Impl::liveHosts();
        std::lock_guard<std::mutex> hold(live.lock);
        live.hosts.erase(std::find(live.hosts.begin(), live.hosts.end(), this));
    }
    impl->releaseLibraries(*this);
    delete impl;
}

int SceneHost::loadFolder(const char* folder, const char* pattern) {
    if (!folder || !pattern) return 0;
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    int loaded = 0;
    for (const std::string& file : os::findFiles(dir + pattern))
        if (loadLibrary((dir + file).c_str())) ++loaded;
    return loaded;
}

namespace {

// A library whose static constructor threw stays half loaded in the process: opening it again
// runs no constructor and would look like a library without plug-ins. Such paths are kept for
// the life of the process and refused the same way every time.
class ThrowingLibraries {
public:
    bool contains(const std::string& path) {
        std::lock_guard<std::mutex> hold(lock);
        return paths.count(path) != 0;
    }
    void add(const std::string& path) {
        std::lock_guard<std::mutex> hold(lock);
        paths.insert(path);
    }

private:
    std::mutex lock;
    std::set<std::string> paths;
};

ThrowingLibraries& throwingLibraries() {
    static ThrowingLibraries libraries;
    return libraries;
}

}  // namespace

PluginLibDesc* SceneHost::loadLibrary(const char* path) {
    os::LibraryHandle handle = nullptr;
    bool threw = path && throwingLibraries().contains(path);
    if (!threw) {
        try {
            handle = path ? os::loadLibrary(path) : nullptr;
        } catch (...) {
            throwingLibraries().add(path);
            threw = true;
        }
    }
    if (threw) {
        // A static constructor of the library threw: the library is skipped like one that
        // does not load.
        getLog().warning("Cannot load library \"%s\": an exception was thrown while loading it\n", path);
        return nullptr;
    }
    if (!handle) {
        getLog().warning("Cannot load library \"%s\": %s\n", path ? path : "", os::lastLibraryErrorText().c_str());
        return nullptr;
    }
    typedef PluginLibDesc* (*GetLibDesc)();
    GetLibDesc getLibDesc = reinterpret_cast<GetLibDesc>(os::findSymbol(handle, "getLibDesc"));
    PluginLibDesc* libDesc = getLibDesc ? getLibDesc() : nullptr;
    if (!libDesc) {
        getLog().warning("Library \"%s\" is not a plugin library\n", path);
        os::unloadLibrary(handle);
        return nullptr;
    }
    impl->libraries.push_back({handle, libDesc});
    std::atexit(&Impl::releaseLiveHostsAtExit);
    Impl::Attach attach(*this);
    libDesc->enumPluginDescs(&attach);
    return libDesc;
}

int SceneHost::getNumPluginDescs() const { return int(impl->descs.size()); }

QuilPluginDesc* SceneHost::getPluginDesc(int index) const {
    return index >= 0 && index < int(impl->descs.size()) ? impl->descs[size_t(index)] : nullptr;
}

QuilPluginDesc* SceneHost::findPluginDesc(const char* name) const {
    if (!name) return nullptr;
    for (QuilPluginDesc* desc : impl->descs)
        if (std::strcmp(desc->getName(), name) == 0) return desc;
    return findCorePluginDesc(name);
}

QuilPluginDesc* SceneHost::findPluginDesc(uint64_t pluginID) const {
    for (QuilPluginDesc* desc : impl->descs)
        if (desc->getPluginID() == pluginID) return desc;
    return findCorePluginDesc(pluginID);
}

namespace {

// Instance IDs run from 1 to 2^31-1 and then start again at 1, skipping the IDs of live objects,
// so that the low 32 bits, printed with "%d" into GPU names, are positive and distinct.
constexpr uint64_t maxInstanceID = 0x7FFFFFFF;

bool instanceIDInUse(const std::vector<Created>& plugins, uint64_t id) {
    for (const Created& created : plugins)
        if (created.plugin->getInstanceID() == id) return true;
    return false;
}

uint64_t takeInstanceID(uint64_t& nextID, const std::vector<Created>& plugins) {
    for (;;) {
        if (nextID < 1 || nextID > maxInstanceID) nextID = 1;
        const uint64_t id = nextID++;
        if (!instanceIDInUse(plugins, id)) return id;
    }
}

Plugin* create(QuilPluginDesc* desc, SceneHost& host, uint64_t& nextID, const std::vector<Created>& plugins,
               const char* instanceName) {
    Plugin* plugin = desc ? desc->newPlugin(&host) : nullptr;
    if (!plugin) return nullptr;
    plugin->setInstanceID(takeInstanceID(nextID, plugins));
    if (instanceName) plugin->setPluginName(instanceName);
    return plugin;
}

}  // namespace

Plugin* SceneHost::createPlugin(const char* typeName, const char* instanceName) {
    QuilPluginDesc* desc = findPluginDesc(typeName);
    Plugin* plugin = create(desc, *this, impl->nextInstanceID, impl->plugins, instanceName);
    if (plugin) impl->plugins.push_back({plugin, desc});
    return plugin;
}

Plugin* SceneHost::createPlugin(uint64_t pluginID, const char* instanceName) {
    QuilPluginDesc* desc = findPluginDesc(pluginID);
    Plugin* plugin = create(desc, *this, impl->nextInstanceID, impl->plugins, instanceName);
    if (plugin) impl->plugins.push_back({plugin, desc});
    return plugin;
}

void SceneHost::setNextInstanceID(uint64_t id) { impl->nextInstanceID = id; }

int SceneHost::deletePlugin(Plugin* plugin) {
    for (auto it = impl->plugins.begin(); it != impl->plugins.end(); ++it) {
        if (it->plugin != plugin) continue;
        PluginDesc* desc = it->desc;
        impl->plugins.erase(it);
        desc->deletePlugin(plugin);
        return 1;
    }
    return 0;
}

namespace {

// Whether target is reachable from object through the plug-ins that parameter values refer
// to (object itself included).
bool reaches(PluginBase* object, const PluginBase* target, std::set<PluginBase*>& visited) {
    if (object == target) return true;
    if (!object || !visited.insert(object).second) return false;
    QuilPluginInterface* qpi = getQuilPluginInterface(object);
    QuilParameterList* params = qpi ? qpi->getParameterList() : nullptr;
    if (!params) return false;
    std::vector<PluginBase*> referenced;
    params->collectObjects(referenced);
    for (PluginBase* next : referenced)
        if (reaches(next, target, visited)) return true;
    return false;
}

// The first plug-in of the value through which the value leads back to plugin, or null.
PluginBase* closesCycle(const QuilParamValue& value, const Plugin* plugin) {
    std::vector<PluginBase*> referenced;
    value.collectObjects(referenced);
    std::set<PluginBase*> visited;
    for (PluginBase* object : referenced)
        if (reaches(object, plugin, visited)) return object;
    return nullptr;
}

}  // namespace

const char* SceneHost::nameOf(PluginBase* object) const {
    for (const Created& c : impl->plugins)
        if (c.plugin == object) {
            if (c.plugin->getPluginName()) return c.plugin->getPluginName();
            return c.desc && c.desc->getName() ? c.desc->getName() : "";
        }
    return "";
}

namespace {

// A value that refers back to the plug-in it is given to (directly or through others) would
// have the plug-in evaluate itself without end: it is refused and the parameter left unset.
int setValue(SceneHost& host, Plugin* plugin, const char* name, QuilParamValue& value) {
    QuilPluginInterface* qpi = getQuilPluginInterface(plugin);
    if (qpi && plugin) {
        if (PluginBase* loop = closesCycle(value, plugin)) {
            QuilParamValue unset(name);
            qpi->setParameter(&unset);
            host.getLog().error("Parameter \"%s\" of plugin \"%s\" refers back to it through plugin \"%s\": left unset\n",
                                name ? name : "", host.nameOf(plugin), host.nameOf(loop));
            return 0;
        }
    }
    if (qpi && qpi->setParameter(&value)) return 1;
    const char* pluginName = plugin && plugin->getPluginName() ? plugin->getPluginName() : "";
    host.getLog().warning("Cannot set parameter \"%s\" of plugin \"%s\"\n", name ? name : "", pluginName);
    return 0;
}

}  // namespace

int SceneHost::setParam(Plugin* plugin, const char* name, const ParamItem& value) {
    QuilParamValue v(name);
    v.setValue(value);
    return setValue(*this, plugin, name, v);
}

int SceneHost::setParamKeys(Plugin* plugin, const char* name, const std::vector<std::pair<double, ParamItem>>& keys) {
    QuilParamValue v(name);
    for (const auto& key : keys) v.setKey(key.first, key.second);
    return setValue(*this, plugin, name, v);
}

QuilPluginParameter* SceneHost::getParam(Plugin* plugin, const char* name) {
    QuilPluginInterface* qpi = getQuilPluginInterface(plugin);
    return qpi ? qpi->getParameter(name) : nullptr;
}

namespace {

template <class Call>
void forEachPlugin(std::vector<Created> plugins, Call call) {
    // A copy: a call may not create or delete plug-ins behind the loop's back.
    for (const Created& c : plugins)
        if (QuilPluginInterface* qpi = getQuilPluginInterface(c.plugin)) call(qpi);
}

// Settings plug-ins answer the settings interface or the render-view extension; both carry the
// sequence and frame set-up.
template <class Call>
void forEachSettings(std::vector<Created> plugins, Call call) {
    for (const Created& c : plugins) {
        if (auto* s = static_cast<RenderSettingsInterface*>(
                PluginBase::getInterface(c.plugin, ::InterfaceIDs::RenderSettings)))
            call(s);
        else if (auto* v = static_cast<RenderViewExtension*>(
                     PluginBase::getInterface(c.plugin, ::InterfaceIDs::RenderViewExtension)))
            call(v);
    }
}

}  // namespace

namespace {

// The renderer replacement the sequence data holds, or null.
QuilGlobalLightManager* replacement(StandInRenderer& renderer) {
    const QuilSequenceData& sequence = renderer.sequence;
    return sequence.rendererKind != RendererKinds::None ? sequence.globalLightManager : nullptr;
}

}  // namespace

void SceneHost::renderBegin() {
    impl->renderer.setThreadCount(impl->renderer.sequence.threadCount);
    QuilRenderer* r = &impl->renderer;
    QuilSequenceData* sequence = &impl->renderer.sequence;
    forEachSettings(impl->plugins, [sequence](auto* s) { s->setupSequenceData(sequence); });
    forEachPlugin(impl->plugins, [r](QuilPluginInterface* p) { p->renderBegin(r); });
    if (QuilGlobalLightManager* manager = replacement(impl->renderer)) manager->beginRender(r);
}

void SceneHost::frameBegin(double time) {
    impl->renderer.frame.frameTime = time;
    impl->renderer.frame.frameNumber = int(std::floor(time));
    QuilRenderer* r = &impl->renderer;
    forEachPlugin(impl->plugins, [r](QuilPluginInterface* p) { p->frameBegin(r); });
    QuilFrameData* frame = &impl->renderer.frame;
    forEachSettings(impl->plugins, [frame](auto* s) { s->setupFrameData(frame); });
    if (QuilGlobalLightManager* manager = replacement(impl->renderer)) manager->beginFrame(r);
}

void SceneHost::renderFrame() {
    if (QuilGlobalLightManager* manager = replacement(impl->renderer)) manager->renderFrame(&impl->renderer);
}

void SceneHost::frameEnd() {
    QuilRenderer* r = &impl->renderer;
    if (QuilGlobalLightManager* manager = replacement(impl->renderer)) manager->endFrame(r);
    forEachPlugin(impl->plugins, [r](QuilPluginInterface* p) { p->frameEnd(r); });
}

void SceneHost::renderEnd() {
    QuilRenderer* r = &impl->renderer;
    if (QuilGlobalLightManager* manager = replacement(impl->renderer)) manager->endRender(r);
    forEachPlugin(impl->plugins, [r](QuilPluginInterface* p) { p->renderEnd(r); });
}

StandInRenderer& SceneHost::getRenderer() { return impl->renderer; }

ProgressCallback& SceneHost::getLog() { return impl->renderer.log; }

void SceneHost::addPluginDesc(QuilPluginDesc* desc) { impl->descs.push_back(desc); }

void SceneHost::removePluginDesc(QuilPluginDesc* desc) {
    for (auto it = impl->descs.begin(); it != impl->descs.end(); ++it)
        if (*it == desc) {
            impl->descs.erase(it);
            return;
        }
}

int SceneHost::registerParam(QuilPluginDesc*, int, const char*, int, int, const char*) { return 1; }

}  // namespace QUtils
