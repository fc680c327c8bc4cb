// What the SH exporter and renderer read of the scene's plug-ins while they enumerate them: a
// plug-in's type name (its descriptor's name; none without a descriptor), its parameters, a
// node's object key, "user_attributes" and mesh geometry.
#pragma once

#include "geometry/mesh/BaseInstance.h"

class MeshInfo;
class MeshInfoInterface;

namespace QUtils {

class QuilPluginParameter;

// Whether the plug-in's descriptor is named typeName.
bool hasTypeName(Plugin* plugin, const char* typeName);
// The plug-in's parameter of that name, or null.
QuilPluginParameter* pluginParameter(Plugin* plugin, const char* name);
// The object key of a node (its geometry-generator query, asked with a default context), the
// key the hits on it report through their shade data; -1 without the query.
int nodeObjectKey(Plugin* node);
// Parses the node's "user_attributes" at time 0 into table; false without the parameter.
bool readUserAttributes(Plugin* node, UserAttributeTable& table);
// The integer value of "nodeID" in the table, -1 when it is absent.
int nodeIdAttribute(UserAttributeTable& table);
// The node's "geometry" mesh at time 0, prepared (setup without a progress object), and the
// source to release it to; null when the geometry hands out no mesh data.
MeshInfo* takeNodeMesh(Plugin* node, MeshInfoInterface*& source);

}  // namespace QUtils
