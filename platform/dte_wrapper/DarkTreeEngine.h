// The DarkTree engine wrapper as the DarkTree material calls it: ten calls that initialise the
// engine, add its component libraries, create engine instances, load a shaded material file
// into one and evaluate the file's numbered output channels at points of the material's space.
//
// This is the project's stand-in for the outside engine. It evaluates the small text format of
// DarkTreeMaterialFile.h; it keeps nothing per thread, so dteEvaluate may run on many threads at
// once on one handle. Every call may throw (the real engine does), which callers count as a
// failure. A test hook (DarkTreeTestHook.h) records the calls and injects failures.
#pragma once

#include <cstdint>

#define DTE_API __attribute__((visibility("default")))

// What dteEvaluate is asked for: 64 bytes, no pointer, in this order.
struct DarkTreeEvalInput {
    float point[3];    // evaluation point in engine units
    float normal[3];   // unit normal
    float filterSize;  // footprint of the point in engine units
    float bumpScale;
    float frame;       // frame number
    float view[3];     // unit view direction
    float fade;        // camera-distance fade 0..1
    int32_t channel;   // output channel number
    int32_t reserved[2];
};
static_assert(sizeof(DarkTreeEvalInput) == 64, "the engine reads a 64-byte record");

// A tweak value handed to dteEvaluate: the material's access tag of the tweak and its value
// (one int, one float or three floats, as dteTweak_Type says).
struct DarkTreeTweakValue {
    int32_t tag;
    const void* value;
};

// Engine instance handle; 0 is no instance.
typedef int DarkTreeHandle;

// Material kinds dteType answers: nothing loaded, and a material (other kinds exist).
enum : int { DTE_TYPE_NONE = 0, DTE_TYPE_MATERIAL = 4 };
// Tweak kinds of dteTweak_Type: 1, 6, 7 floats; 2, 3 integers; 5 colours; others unsupported.
enum : int { DTE_TWEAK_FLOAT = 1, DTE_TWEAK_INT = 2, DTE_TWEAK_BOOL = 3, DTE_TWEAK_COLOR = 5 };

// Readies the engine once per process: true on success.
DTE_API bool dteInitialize();
// Adds the component libraries of a folder: false when the folder does not exist.
DTE_API bool dteComponentLibsAdd(const char* folder);
// Rebuilds the component registry from the folders added.
DTE_API void dteComponentLibsRebuild();
// A new engine instance for threads render threads; 0 before dteInitialize or on failure.
DTE_API DarkTreeHandle dteCreate(int threads, int flags);
// Loads a material file into the instance: non-zero when it loaded.
DTE_API int dteLoad(DarkTreeHandle handle, const char* file);
// Kind of what the instance holds (DTE_TYPE_*); 0 for an unknown handle.
DTE_API int dteType(DarkTreeHandle handle);
// The access tag of a tweak of the loaded material; -1 when it has none of that name.
DTE_API int dteTweak_AccessTag(DarkTreeHandle handle, const char* name);
// The kind of a tweak (DTE_TWEAK_*); 0 when the material has none of that name.
DTE_API int dteTweak_Type(DarkTreeHandle handle, const char* name);
// Writes the value of input->channel at the input point into result (one float, or three for a
// colour or vector channel; result holds at least three). A channel the material lacks, or an
// unknown handle, gives zeros.
DTE_API void dteEvaluate(float* result, DarkTreeHandle handle, const DarkTreeEvalInput* input,
                         const DarkTreeTweakValue* tweaks, int count);
// Releases the instance; an unknown handle is ignored.
DTE_API void dteDestroy(DarkTreeHandle handle);
