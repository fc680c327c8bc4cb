// quil_VolumeEnvironmentFog: the fog and its mesh gizmo. Each descriptor links itself at the
// head of the library's list, so the enumeration visits the fog first.
#include "framework/plugin/PluginDesc.h"
#include "volumes/fog/EnvFogMeshGizmo.h"
#include "volumes/fog/EnvironmentFog.h"

namespace {
fog::EnvFogMeshGizmoDesc envFogMeshGizmoDescriptor;
fog::EnvironmentFogDesc environmentFogDescriptor;
}  // namespace

QUIL_LIBRARY("EnvironmentFog", "Environment plugin for Quil")
