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
// position and view-direction differentials over the pixel. w components are 0.
typedef struct {
    float4 rayHitNormal, rayHitPoint, rayViewDir, dPdx, dPdy, dDdx, dDdy;
} RayState;

typedef struct {
    float camPos[3];
} RenderData;

#endif
