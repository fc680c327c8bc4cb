// The shared part of the two-colour procedural maps (noise, marble, speckle, smoke, stucco,
// splat): their own noise block, the float "size" (bound first of their own parameters), the
// shared noise at a point, the gradient scaled per map and the bound on octave loops.
#pragma once

#include "maxcompat/library/MaxPluginDesc.h"
#include "maxcompat/textures/BlendingTexture.h"

class ProceduralMap : public Blending_Texture {
public:
    // Octave loops run at most this often: contributions fall below float precision long before,
    // and the coordinates would overflow after about 127 doublings.
    static constexpr int maxOctaves = 64;

    explicit ProceduralMap(QUtils::QuilPluginDesc* desc);

    // An octave count limited to maxOctaves, with a warning to the renderer's log (once per frame
    // begin that limits it).
    static double limitOctaves(QUtils::QuilRenderer* renderer, const char* plugin, double octaves);

protected:
    // The shared noise at p times the block's frequency, in single precision; 0 before render begin.
    float noise(const QUtils::Vector& p) const;
    // The base's forward differences, each component times scale.
    QUtils::Vector scaledGradient(const QUtils::Vector& point, const QUtils::Vector& step, float scale);
    NoiseParams block;
    float size = 1.0f;
};
