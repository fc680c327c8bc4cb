// The scalar value noise of the XSI procedural textures: random values at the integer lattice
// points, blended with quadratic B-spline weights over the 3 x 3 x 3 points around the query.
// Read-only table, no state: safe from any number of render threads.
#pragma once

constexpr int xsiNoiseTableSize = 65536;

// The library's table: 65536 values in [0, 1), six-digit decimal fractions. The first eight
// are fixed (0.04163, 0.454492, 0.834817, 0.335986, 0.565489, 0.001767, 0.18759, 0.990434);
// entry k >= 8 is floor(s_k / 2^40 mod 10^6) / 10^6, with s the 64-bit linear congruential
// sequence s_{k} = s_{k-1} * 6364136223846793005 + 1442695040888963407 from s_7 = 2008010300.
const float* xsiNoiseTable();

// Noise over the given table (65536 entries). Coordinates are shifted by 39999.5 in single
// precision, so the lattice cell and fraction keep only about 8 fractional bits. The result is
// a weighted mean of table values, in [0, 1) for every finite coordinate above -39999.5: beyond
// the 32-bit range the lattice index wraps with the table, and a coordinate that is not finite
// reads lattice point 0.
float xsiValueNoise(const float* table, float x, float y, float z);

inline float xsiValueNoise(float x, float y, float z) { return xsiValueNoise(xsiNoiseTable(), x, y, z); }
