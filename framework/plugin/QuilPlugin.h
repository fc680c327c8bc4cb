// The renderer plug-in base: descriptor, parameter interface ("EXT_QUIL_PLUGIN"), plug-in, the
// host that descriptors register with, and the small interface bases of materials, BSDFs and
// geometry generators.
//
// A plug-in class derives from QUtils::QuilPlugin (or a base built on it), takes its descriptor in
// its constructor and binds its fields to parameter names there (getParameterList()->
// setParamCache). Its descriptor is usually a UserPluginDesc<Class>:
//     static QUtils::QuilParameterListDesc* makeParams();   // fills an embedded description
//     static UserPluginDesc<MyPlugin> myDesc(2004101812, "MyPlugin", makeParams(), {InterfaceIDs::Texture});
#pragma once

#include <cstdint>
#include <initializer_list>

#include "framework/plugin/PluginBase.h"
#include "framework/plugin/PluginDesc.h"
#include "qutils/Api.h"
#include "qutils/Parameters.h"

// A host that plug-in descriptors register with.
class PluginHost : public PluginBase {};

namespace QUtils {

class QuilPluginDesc;
class QuilRenderer;
class QuilContext;
class BSDFSampler;

// A host of renderer plug-ins. Header-only, so a tool that links no core can derive from it.
class QuilPluginHost : public PluginHost {
public:
    // A descriptor is being registered / unregistered.
    virtual void addPluginDesc(QuilPluginDesc* desc) = 0;
    virtual void removePluginDesc(QuilPluginDesc* desc) = 0;
    // Called by the core's parameter registration once per parameter, in order.
    virtual int registerParam(QuilPluginDesc* desc, int index, const char* name, int type, int count,
                              const char* help) = 0;
};

// The renderer's plug-in descriptor: holds the class's parameter description (not owned).
class QuilPluginDesc : public PluginDesc {
public:
    explicit QuilPluginDesc(QuilParameterListDesc* paramDesc = nullptr) : paramDesc(paramDesc) {}

    // Null host: nothing. Otherwise the host's addPluginDesc, then the parameters.
    void registerPlugin(PluginBase* host) override;
    void unregisterPlugin(PluginBase* host) override;

    // Null without a parameter description.
    QuilParameterList* newParameterList();
    void deleteParameterList(QuilParameterList* list);

    QuilParameterListDesc* getParameterDesc() const { return paramDesc; }

protected:
    QuilParameterListDesc* paramDesc;
};

// The parameter interface every renderer plug-in embeds. renderBegin, renderEnd and frameEnd do
// nothing; frameBegin is the core's (it caches the bound parameters at the frame's time), and every
// override calls it before its own work.
class QuilPluginInterface : public PluginInterface {
public:
    explicit QuilPluginInterface(QuilPluginDesc* desc);
    ~QuilPluginInterface() override;
    QuilPluginInterface(const QuilPluginInterface&) = delete;
    QuilPluginInterface& operator=(const QuilPluginInterface&) = delete;

    InterfaceID getInterfaceID() const override { return InterfaceIDs::QuilPlugin; }
    const char* getInterfaceName() const override { return "EXT_QUIL_PLUGIN"; }

    virtual void renderBegin(QuilRenderer* renderer) {}
    virtual void renderEnd(QuilRenderer* renderer) {}
    QUIL_API virtual void frameBegin(QuilRenderer* renderer);
    virtual void frameEnd(QuilRenderer* renderer) {}
    // 0 without a parameter list.
    virtual int setParameter(QuilPluginParameter* param);
    // Null without a parameter list or such a parameter.
    virtual QuilPluginParameter* getParameter(const char* name);

    QuilPluginDesc* getQuilPluginDesc() const { return pluginDesc; }
    QuilParameterList* getParameterList() const { return paramList; }

private:
    QuilPluginDesc* pluginDesc;
    QuilParameterList* paramList;
};

// Base of renderer plug-ins: a Plugin with the parameter interface as its second base.
class QuilPlugin : public Plugin, public QuilPluginInterface {
public:
    explicit QuilPlugin(QuilPluginDesc* desc) : QuilPluginInterface(desc) {}

    // 0x7776FFFF (high word 0) is the embedded interface; every other ID goes to the list.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginDesc* getPluginDesc() override { return getQuilPluginDesc(); }
    PluginBase* getPlugin() override { return this; }
};

// "EXT_MATERIAL".
class MaterialInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return InterfaceIDs::Material; }
    const char* getInterfaceName() const override { return "EXT_MATERIAL"; }
    virtual int shade(QuilContext& rc) = 0;
    // Second material operation; materials that do not use it answer 0.
    virtual int shadeExtra(QuilContext& rc) { return 0; }
};

// "EXT_BSDF": a BSDF for one shading point and its release.
class BSDFInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return InterfaceIDs::BSDF; }
    const char* getInterfaceName() const override { return "EXT_BSDF"; }
    virtual BSDFSampler* newBSDF(QuilContext& rc, int flags) = 0;
    virtual void deleteBSDF(QuilContext& rc, BSDFSampler* bsdf) = 0;
};

// "EXT_GEOM_GEN": render geometry that a light or helper generates. getPlugin is left to the
// class that embeds it.
class GeomGenInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return InterfaceIDs::GeomGen; }
    const char* getInterfaceName() const override { return "EXT_GEOM_GEN"; }
    virtual void compileGeometry(QuilRenderer* renderer) = 0;
    virtual void clearGeometry(QuilRenderer* renderer) = 0;
    virtual int getObjectKey(QuilContext& rc) = 0;
    virtual int getGeometryFlags(QuilContext& rc) = 0;
    // Answers 0 unless a generator has more to tell.
    virtual int getGeometryInfo(void* arg) { return 0; }
};

// Base of material plug-ins: the plug-in with its material and BSDF interfaces, each of which
// answers getPlugin with the material.
class QuilMaterial : public QuilPlugin, public MaterialInterface, public BSDFInterface {
public:
    explicit QuilMaterial(QuilPluginDesc* desc) : QuilPlugin(desc) {}

    // Material, then BSDF, then the plug-in interface; other IDs go to the list.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }
};

}  // namespace QUtils

// The descriptor of a plug-in class with a parameter description that lives elsewhere in the
// library (a static object, or one embedded in a derived descriptor). It counts itself in the
// library and answers 0x7776FFFF plus up to four further interface IDs.
template <class PluginClass>
class UserPluginDesc : public QUtils::QuilPluginDesc {
public:
    UserPluginDesc(uint64_t pluginID, const char* name, QUtils::QuilParameterListDesc* params,
                   std::initializer_list<InterfaceID> interfaces = {})
        : QuilPluginDesc(params), pluginID(pluginID), name(name) {
        for (InterfaceID id : interfaces)
            if (numInterfaces < maxInterfaces) ownInterfaces[numInterfaces++] = id;
        LibDesc::addDescriptor(this);
    }

    uint64_t getPluginID() override { return pluginID; }
    const char* getName() override { return name; }
    Plugin* newPlugin(PluginBase* host) override { return new PluginClass(this); }
    void deletePlugin(Plugin* plugin) override { delete plugin; }
    int supportsInterface(InterfaceID id) override {
        if (id == InterfaceIDs::QuilPlugin) return 1;
        for (int i = 0; i < numInterfaces; ++i)
            if (ownInterfaces[i] == id) return 1;
        return 0;
    }

private:
    static constexpr int maxInterfaces = 4;
    uint64_t pluginID;
    const char* name;
    InterfaceID ownInterfaces[maxInterfaces] = {};
    int numInterfaces = 0;
};
