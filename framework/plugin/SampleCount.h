// Sample and photon counts from subdivision counts (n subdivisions give n x n), as lights and
// glossy BRDFs take them.
//
// The renderer's range, which these guards and the materials' (ParamGuards.h) keep: a parameter
// value whose floats and colour components are 0 or of magnitude from 1e-6 to 1e6, whose
// integers lie from -65,536 to 65,536, and whose lists have any length, gives a finite answer on
// every interface and output. A finite value outside that range never crashes, hangs or reaches
// undefined behaviour, but may give inf where plain float arithmetic would.
#pragma once

namespace QUtils {

// The most subdivisions one shading call samples: 1024 x 1024 = 1,048,576 samples for one
// light or one glossy lobe at one point. A renderer never uses more: that many shadow or
// glossy rays for a single shading point already take seconds, so a frame with more would
// never end. A larger count is bounded to this (said once to the debug output).
constexpr int maxCallSubdivs = 1024;
constexpr int maxCallSamples = maxCallSubdivs * maxCallSubdivs;

// The samples of one shading call for a subdivision count: n x n. A count below 0 takes one
// sample, the fewest that still samples; 0 stays 0 (its meaning is the caller's); above
// maxCallSubdivs the count is maxCallSamples.
int callSamplesOfSubdivs(int subdivs);

// The photons of a subdivision count: n x n, saturated at the largest int; a count below 0
// emits none, as a disabled light does.
int photonsOfSubdivs(int subdivs);

}  // namespace QUtils
