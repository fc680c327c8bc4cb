/*
 * Connects renderer plug-ins to their descriptors, parameter lists and interfaces. A descriptor
 * announces itself and its parameters to a host, and makes the parameter list that each plug-in
 * holds from construction to destruction. Parameter calls on the plug-in go to that list, and
 * interface lookups try the embedded interfaces before the base's lookup.
 */
#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

void QuilPluginDesc::registerPlugin(PluginBase* host) {
    if (!host) return;
    // Hosts of renderer descriptors are QuilPluginHosts by contract of the protocol.
    QuilPluginHost* quilHost = static_cast<QuilPluginHost*>(host);
    quilHost->addPluginDesc(this);
    // Runs after addPluginDesc, so the host already knows the descriptor when its parameters
    // arrive.
    if (paramDesc) paramDesc->registerParameters(quilHost, this);
}

void QuilPluginDesc::unregisterPlugin(PluginBase* host) {
    if (host) static_cast<QuilPluginHost*>(host)->removePluginDesc(this);
}

QuilParameterList* QuilPluginDesc::newParameterList() {
    return paramDesc ? paramDesc->newParameterList() : nullptr;
}

void QuilPluginDesc::deleteParameterList(QuilParameterList* list) {
    if (paramDesc) paramDesc->deleteParameterList(list);
}

QuilPluginInterface::QuilPluginInterface(QuilPluginDesc* desc)
    : pluginDesc(desc), paramList(desc ? desc->newParameterList() : nullptr) {}

QuilPluginInterface::~QuilPluginInterface() {
    // The list goes back to the descriptor that made it, so the descriptor must outlive its
    // plug-ins.
    if (pluginDesc && paramList) pluginDesc->deleteParameterList(paramList);
    paramList = nullptr;
}

int QuilPluginInterface::setParameter(QuilPluginParameter* param) {
    return paramList ? paramList->setParameter(param) : 0;
}

QuilPluginParameter* QuilPluginInterface::getParameter(const char* name) {
    return paramList ? paramList->getParam(name) : nullptr;
}

PluginInterface* QuilPlugin::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::QuilPlugin) return static_cast<QuilPluginInterface*>(this);
    return PluginBase::getInterface(id);
}

PluginInterface* QuilMaterial::getInterface(InterfaceID id) {
    // Each cast selects one base: several of them derive from PluginInterface, so a plain
    // conversion of this would be ambiguous.
    if (id == InterfaceIDs::Material) return static_cast<MaterialInterface*>(this);
    if (id == InterfaceIDs::BSDF) return static_cast<BSDFInterface*>(this);
    if (id == InterfaceIDs::QuilPlugin) return static_cast<QuilPluginInterface*>(this);
    return PluginBase::getInterface(id);
}

}  // namespace QUtils
