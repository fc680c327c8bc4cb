// The stand-in core's kernel library as material texts name it: ray-state macros, ray flags,
// the 3x3 matrix and the sampling and shading functions. Test-only: the bodies are plain
// stand-ins, enough for the syntax check of material texts (core/tests/material/
// MaterialKernelCheck.h), not the renderer's GPU path. Include after kernel_scope.cl; a material
// kernel declares what the texts read of the shading point:
//
//     float4 viewDir, lightDir, lightAmount, normal; float probLightSqr; int backSide;
//     int reflectCaustics, refractCaustics; float4 prms0, prms1;
#ifndef QUIL_MATERIAL_CL
#define QUIL_MATERIAL_CL

#define RT_REFLECTION 0x2
#define RT_REFRACTION 0x4
#define RT_TRANSP_SHADOW 0x8
#define RT_GI 0x10
#define RT_INACTIVE 0x100
#define RT_PATH_REFLECTION 0x200
#define RT_PATH_REFRACTION 0x400
#define RT_PATH_GI 0x800
#define RT_PATH_NOSPECULAR 0x1000
#define RT_SHADED_PER_ITER 0x2000

#define RAY_STATE_GET_FLAG(f) (rayState->rayFlags & (f))
#define RAY_STATE_SET_FLAG(f) (rayState->rayFlags |= (f))
#define RAY_STATE_DEPTH (rayState->rayCounters.x)
#define RAY_STATE_GI_DEPTH (rayState->rayCounters.y)
#define RAY_STATE_SEED (rayState->rayCounters.z)
#define RAY_STATE_TRACE_INDEX (rayState->rayCounters.w)
#define RAY_STATE_PATH_CHOOSER (rayState->rayPathChooser)

// Three columns.
typedef struct {
    float4 c[3];
} Matrix33;

int checkRayFlag(__global RayState* rs, int flag) { return (rs->rayFlags & flag) != 0; }

float2 nmcFast2_cl(int seed, int traceIndex, int depth, int dim, float4 p0, float4 p1) {
    float a = seed * 0.618034f + traceIndex * 0.1f, b = depth * 0.754878f + dim * 0.5f;
    return (float2)(a - floor(a), b - floor(b));
}

// A frame whose third column is n.
void makeNormalMatrixM(float4 n, Matrix33* m, float4 edge) {
    float4 u = normalize(cross(n, edge));
    m->c[0] = u;
    m->c[1] = cross(n, u);
    m->c[2] = n;
}

float4 matPostMultVec(Matrix33* m, float4 v) { return m->c[0] * v.x + m->c[1] * v.y + m->c[2] * v.z; }

void matInvertSelf(Matrix33* m) {
    float4 a = m->c[0], b = m->c[1], c = m->c[2];
    float det = dot(a, cross(b, c));
    float4 r0 = cross(b, c) / det, r1 = cross(c, a) / det, r2 = cross(a, b) / det;
    m->c[0] = (float4)(r0.x, r1.x, r2.x, 0.0f);
    m->c[1] = (float4)(r0.y, r1.y, r2.y, 0.0f);
    m->c[2] = (float4)(r0.z, r1.z, r2.z, 0.0f);
}

float4 getReflectDir(float4 v, float4 n) { return v - 2.0f * dot(v, n) * n; }

float4 getSphereDir(float thetaCos, float u) {
    float thetaSin = sqrt(max(0.0f, 1.0f - thetaCos * thetaCos));
    float phi = 6.2831853f * u;
    return (float4)(thetaSin * cos(phi), thetaSin * sin(phi), thetaCos, 0.0f);
}

float4 getSpecularDir(float u, float v, float exponent) { return getSphereDir(pow(u, 1.0f / (exponent + 1.0f)), v); }

float4 getSpecularDirEx(float u, float v, float exponent, float* prob) {
    float4 d = getSpecularDir(u, v, exponent);
    *prob = (exponent + 1.0f) * pow(d.z, exponent);
    return d;
}

float4 getDiffuseDir(float u, float v) { return getSphereDir(sqrt(u), v); }

void makeSpawnedRay(__global RayState* rs, int flags, float4 dir, float start, float end) {
    rs->rayFlags = flags;
    rs->rayViewDir = dir;
}

void pow_color(float4* c, float gamma) { *c = pow(*c, (float4)(gamma)); }

void clamp_color(float4* c, float limit) { *c = clamp(*c, 0.0f, limit); }

float4 getRefractDir(float4 v, float4 n, float ior, int* internalReflection) {
    float c = -dot(v, n);
    float k = 1.0f - (1.0f - c * c) / (ior * ior);
    *internalReflection = k < 0.0f;
    if (k < 0.0f) return getReflectDir(v, n);
    return normalize(v / ior + (c / ior - sqrt(k)) * n);
}

float getFresnel(float4 v, float4 n, float4 t, float ior) {
    float ci = -dot(v, n), ct = -dot(t, n);
    float rs = (ci - ior * ct) / (ci + ior * ct), rp = (ior * ci - ct) / (ior * ci + ct);
    return 0.5f * (rs * rs + rp * rp);
}

#endif
