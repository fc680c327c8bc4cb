/*
 * Places the noise tables in a kernel's float data and prints the parameter block. Callers upload
 * first, because the returned offsets are printed into their noise functions.
 */
#include "maxcompat/gpu/NoiseTables.h"

#include "framework/plugin/Table.h"
#include "maxcompat/library/OclLiteral.h"

using namespace QUtils;

namespace {

// The tables' constants in their fixed order, as the CPU noise holds them.
void buildNoiseTables(Table<float>& perm, Table<float>& grad) {
    // Kernel material data is a float array, so the integer entries are converted; values this
    // small stay exact.
    for (int i = 0; i < PerlinNoise::tableSize; ++i) perm.append(float(noisePermutationTable[i]));
    // The components are interleaved: gradient i starts at index 3*i.
    for (int i = 0; i < PerlinNoise::tableSize; ++i)
        for (int k = 0; k < 3; ++k) grad.append(noiseGradientTable[i][k]);
}

}  // namespace

NoiseTableOffsets uploadNoiseTables(OCLData& data) {
    NoiseTableOffsets o{data.getFloatArrayOffset("noise_perm"), data.getFloatArrayOffset("noise_grad")};
    // An offset of -1 means the array is absent. Finding both makes repeated requests on one data
    // block cheap.
    if (o.perm != -1 && o.grad != -1) return o;
    Table<float> perm(256), grad(768);
    buildNoiseTables(perm, grad);
    o.perm = data.addFloatArray("noise_perm", perm.data(), perm.count());
    o.grad = data.addFloatArray("noise_grad", grad.data(), grad.count());
    return o;
}

void printNoiseParams(ShaderSource& source, const NoiseParams& b) {
    using maxtex::oclFixed;
    // The arguments are positional, so their order must match NoiseParams_set.
    source.printf("NoiseParams noiseParams;\nNoiseParams_set(\n&noiseParams,\n%s,%s,%s,%s,%s,\n%d,%d,\n%s,%s,%s,\n%d,\n%s,%s\n);\n",
                  oclFixed(b.persistence).c_str(), oclFixed(b.amplitude_ratio).c_str(),
                  oclFixed(b.frequency_ratio).c_str(), oclFixed(b.frequency1).c_str(), oclFixed(b.amplitude1).c_str(),
                  b.octaves, b.noiseType, oclFixed(b.frequency_mult).c_str(), oclFixed(b.amplitude_mult).c_str(),
                  oclFixed(1.0f).c_str(), b.inflection, oclFixed(0.5f).c_str(), oclFixed(0.0f).c_str());
}
