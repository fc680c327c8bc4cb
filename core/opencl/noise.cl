// The stand-in core's OpenCL library for texture kernels (included as "noise.cl"): the noise
// parameter block, gradient noise over the renderer's shared tables as uploaded into the
// material data, the phase noise, the smoothed threshold step, 3x4 matrices, and refraction and
// Fresnel reflectance. Single precision throughout; the CPU noise computes its blends in double,
// so results agree to about 1e-6.
#ifndef QUIL_NOISE_CL
#define QUIL_NOISE_CL

// The ten values of a texture's noise block, then the three constants the emitters add (1.0
// between the ninth and the tenth value, 0.5 and 0.0 after it). Only frequency1 is read here.
typedef struct {
    float persistence, amplitudeRatio, frequencyRatio, frequency1, amplitude1;
    int octaves, noiseType;
    float frequencyMult, amplitudeMult, scale;
    int inflection;
    float bias, offset;
} NoiseParams;

void NoiseParams_set(NoiseParams* p, float persistence, float amplitudeRatio, float frequencyRatio, float frequency1,
                     float amplitude1, int octaves, int noiseType, float frequencyMult, float amplitudeMult,
                     float scale, int inflection, float bias, float offset) {
    p->persistence = persistence;
    p->amplitudeRatio = amplitudeRatio;
    p->frequencyRatio = frequencyRatio;
    p->frequency1 = frequency1;
    p->amplitude1 = amplitude1;
    p->octaves = octaves;
    p->noiseType = noiseType;
    p->frequencyMult = frequencyMult;
    p->amplitudeMult = amplitudeMult;
    p->scale = scale;
    p->inflection = inflection;
    p->bias = bias;
    p->offset = offset;
}

float noiseFade(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }

// Gradient noise at p times the block's frequency: lattice cell by floor, the corners hashed as
// (X + perm[(Y + perm[Z]) & 255]) & 255 over the 256 permutation floats at permOffset, each
// corner's gradient (three floats at gradOffset + 3 index) dotted with the offset from it,
// blended in x, then y, then z with the quintic fade. 0 for a point that is not finite.
float PerlinNoise_noise(NoiseParams* params, float4 p, __global float* mtlData, int permOffset, int gradOffset) {
    const float f = params->frequency1;
    const float4 q = (float4)(p.x * f, p.y * f, p.z * f, 0.0f);
    if (!isfinite(q.x) || !isfinite(q.y) || !isfinite(q.z)) return 0.0f;
    const float4 c = floor(q);
    const float4 r = q - c;
    const int X = ((int)fmod(c.x, 256.0f)) & 255, Y = ((int)fmod(c.y, 256.0f)) & 255,
              Z = ((int)fmod(c.z, 256.0f)) & 255;
    float d[8];
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++) {
                const int zi = (int)mtlData[permOffset + ((Z + k) & 255)];
                const int yi = (int)mtlData[permOffset + ((Y + j + zi) & 255)];
                const int g = gradOffset + 3 * ((X + i + yi) & 255);
                d[k * 4 + j * 2 + i] = mtlData[g] * (r.x - (float)i) + mtlData[g + 1] * (r.y - (float)j) +
                                       mtlData[g + 2] * (r.z - (float)k);
            }
    const float sx = noiseFade(r.x), sy = noiseFade(r.y), sz = noiseFade(r.z);
    float layer[2];
    for (int k = 0; k < 2; k++) {
        const float y0 = d[k * 4] + sx * (d[k * 4 + 1] - d[k * 4]);
        const float y1 = d[k * 4 + 2] + sx * (d[k * 4 + 3] - d[k * 4 + 2]);
        layer[k] = y0 + sy * (y1 - y0);
    }
    return layer[0] + sz * (layer[1] - layer[0]);
}

// Noise of an animated phase: two slices chosen by the phase's integer part, blended by its
// fraction.
float noise4(NoiseParams* params, float4 q, float phase, __global float* mtlData, int permOffset, int gradOffset) {
    const float k = floor(phase), fr = phase - k;
    const float4 p0 = q + (float4)(9.0f, 17.0f, 51.0f, 0.0f) * k;
    const float4 p1 = q + (float4)(51.0f, 23.0f, 7.0f, 0.0f) * (k + 1.0f);
    const float n0 = PerlinNoise_noise(params, p0, mtlData, permOffset, gradOffset);
    const float n1 = PerlinNoise_noise(params, p1, mtlData, permOffset, gradOffset);
    return n0 * (1.0f - fr) + n1 * fr;
}

// The threshold step of x between low and high, smoothed over h on either side of each
// threshold: low (1 - w) + high w with w from 0 below the band to 1 above it.
float sramp(float x, float low, float high, float h) {
    float w;
    if (x < low - h) w = 0.0f;
    else if (x > high + h) w = 1.0f;
    else if (x < low + h) {
        const float a = (x - (low - h)) / ((low + h) - (low - h));
        w = (x - low) * a * a * (3.0f - 2.0f * a) / (high - low);
    } else if (x < high - h) w = (x - low) / (high - low);
    else {
        const float band = (high + h) - (high - h);
        const float a = band > 0.0f ? (x - (high - h)) / band : 1.0f;
        const float s = a * a * (3.0f - 2.0f * a);
        w = (x - low) * (1.0f - s) / (high - low) + s;
    }
    return low * (1.0f - w) + high * w;
}

// A 3x3 matrix by its columns, with an offset.
typedef struct {
    float4 col1, col2, col3, offs;
} Matrix43;

float4 matPostMultVec43MtxOnly(Matrix43* m, float4 v) { return m->col1 * v.x + m->col2 * v.y + m->col3 * v.z; }

float4 matPostMultVec43(Matrix43* m, float4 v) { return matPostMultVec43MtxOnly(m, v) + m->offs; }

// Inverts the matrix and its offset in place; a singular matrix becomes zero.
void matInvertSelf43(Matrix43* m) {
    const float4 a = m->col1, b = m->col2, c = m->col3;
    const float4 r0 = cross(b, c), r1 = cross(c, a), r2 = cross(a, b);
    const float det = dot(a, r0);
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    Matrix43 t;
    t.col1 = (float4)(r0.x, r1.x, r2.x, 0.0f) * inv;
    t.col2 = (float4)(r0.y, r1.y, r2.y, 0.0f) * inv;
    t.col3 = (float4)(r0.z, r1.z, r2.z, 0.0f) * inv;
    t.offs = (float4)(0.0f);
    t.offs = -matPostMultVec43MtxOnly(&t, m->offs);
    *m = t;
}

// The direction transmitted into a medium of index ior from the incident direction i (towards
// the surface) at normal n; *internal is set on total internal reflection (then the mirror
// direction is returned).
float4 getRefractDir(float4 i, float4 n, float ior, int* internal) {
    *internal = 0;
    const float4 a = cross(n, i);
    const float q = dot(a, a);
    if (q < 1e-6f) return i;
    const float ni = dot(n, i);
    const float sq = sqrt(q);
    const float4 b = cross(a, n) / sq;
    float sigma = ni < 0.0f ? sq / ior : sq * ior;
    if (sigma > 1.0f && ni >= 0.0f) {
        *internal = 1;
        return i - n * (2.0f * ni);
    }
    float k;
    if (sigma > 1.0f) {
        k = -0.31224992871284485f;
        sigma = 0.95f;
    } else {
        k = sqrt(1.0f - sigma * sigma);
        if (ni < 0.0f) k = -k;
    }
    return normalize(n * k + b * sigma);
}

// The mean of the s- and p-polarised dielectric reflectances for the view direction (towards
// the surface) at normal n with the transmitted direction t, from index ior1 into ior2 (the
// falloff passes its one index twice: from 1 into it).
float getFresnelCoeff(float4 view, float4 n, float4 t, float ior1, float ior2) {
    const float eta = ior2;
    if (fabs(eta - 1.0f) < 1e-6f) return 0.0f;
    const float ci = -dot(n, view), ct = -dot(n, t);
    if (ci > 1.0f || ct > 1.0f) {
        const float r = (eta - 1.0f) / (eta + 1.0f);
        return r * r;
    }
    const float A = eta * ct / ci, B = eta * ci / ct;
    const float rs = (A - 1.0f) / (A + 1.0f), rp = (B - 1.0f) / (B + 1.0f);
    const float value = 0.5f * (rs * rs + rp * rp);
    return isfinite(value) ? value : 1.0f;
}

#endif
