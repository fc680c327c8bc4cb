// The stand-in core's kernel scope of texture statements: what a material kernel holds when it
// runs the statements that textures emit. A kernel takes the material data ("mtlData", the float
// block of OCLData), the shading points ("RayState", one per work item) and the render data, and
// names them as the statements expect:
//
//     __kernel void k(__global float* mtlData, __global RayState* rays, __global RenderData* renderData, ...)
//     {
//         __global RayState* rayState = rays + get_global_id(0);
//         ... statements ...
//     }
#ifndef QUIL_KERNEL_SCOPE_CL
#define QUIL_KERNEL_SCOPE_CL

// One shading point: the hit's normal and point, the view direction (along the ray), the
// position and view-direction differentials over the pixel. w components are 0. What material
// texts read and write besides: the hit's geometric normal and first triangle edge, the colour
// the path's result is multiplied by, two words of per-ray parameters (rayMiscParams3.y: the
// squared density of the sampled direction), the path counters (x depth, y GI depth, z seed, w
// trace index), the path chooser and the ray flags.
typedef struct {
    float4 rayHitNormal, rayHitPoint, rayViewDir, dPdx, dPdy, dDdx, dDdy;
    float4 rayHitGeomNormal, rayHitEdge1, rayMultResult, rayMiscParams2, rayMiscParams3;
    float4 rayCounters;
    float rayPathChooser;
    int rayFlags;
} RayState;

// The camera position; whether colours are linearised (gamma 2.2) before shading; the largest
// numbers of bounces and of GI bounces of a path.
typedef struct {
    float camPos[3];
    int linearWorkflow;
    int numBounces;
    int numGIBounces;
} RenderData;

#endif
