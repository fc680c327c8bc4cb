// The plug-in parameter harness's shading: what the renderer calls of a plug-in during a
// frame, through every interface the plug-in answers, with each returned number checked
// (PluginParamsCheck.h).
#pragma once

#include "qutils/SceneHost.h"

namespace plugin_params {

// Inside a frame of the host: textures (colour, float, int, vector, matrix, transform), the
// interface of every output parameter, UVW generators, lights, BSDFs with both sides' BRDFs,
// materials, volumes and the per-hit shader chain the render installed at five shading points;
// then geometry sources (compiled, one ray traced) and the camera sampler.
void driveInterfaces(QUtils::SceneHost& host, Plugin* plugin);

}  // namespace plugin_params
