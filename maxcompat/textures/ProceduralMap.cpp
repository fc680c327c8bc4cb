/*
 * Binds the size parameter, evaluates the shared noise with the map's own block, scales the
 * inherited gradient and caps octave counts.
 */
#include "maxcompat/textures/ProceduralMap.h"

#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

ProceduralMap::ProceduralMap(QuilPluginDesc* desc) : Blending_Texture(desc, 6) {
    getParameterList()->setParamCache("size", &size);
}

float ProceduralMap::noise(const Vector& p) const {
    const PerlinNoise* shared = const_cast<ProceduralMap*>(this)->getNoise();
    return shared ? float(shared->noise(block, p.x, p.y, p.z)) : 0.0f;
}

Vector ProceduralMap::scaledGradient(const Vector& point, const Vector& step, float scale) {
    return Blending_Texture::getBlendGradient(point, step) * scale;
}

double ProceduralMap::limitOctaves(QuilRenderer* renderer, const char* plugin, double octaves) {
    // The negated comparison lets a NaN count through unchanged. A count of 64 passes without a
    // warning, while 100 is reported and becomes 64.
    if (!(octaves > maxOctaves)) return octaves;
    if (renderer && renderer->getSequenceData() && renderer->getSequenceData()->progress)
        renderer->getSequenceData()->progress->warning("[%s] %g iterations limited to %d.\n", plugin, octaves,
                                                       maxOctaves);
    return maxOctaves;
}
