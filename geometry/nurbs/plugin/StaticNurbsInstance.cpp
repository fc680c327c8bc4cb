#include "geometry/nurbs/plugin/StaticNurbsInstance.h"

using namespace QUtils;

StaticNurbsInstance::StaticNurbsInstance(GeomStaticNURBS* plugin, NodeMaterial* material, BSDFInterface* bsdf,
                                         int nodeId, int threadCount, InstanceRegistrar* registrar,
                                         PluginBase* lightList, int secondNodeId, const char* userAttributeText,
                                         NurbsShadeCache& threadCaches, int primaryVisible)
    : plugin(plugin),
      material(material),
      bsdf(bsdf),
      registrar(registrar),
      lightList(lightList),
      nodeId(nodeId),
      secondNodeId(secondNodeId),
      primaryVisible(primaryVisible),
      threadCount(threadCount),
      threadCaches(threadCaches) {
    parseUserAttributes(userAttributeText, userAttributes);
}
