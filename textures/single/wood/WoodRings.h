// The growth rings of the wood texture: cumulative ring radii made once per frame by a
// deterministic 48-bit generator, and the grain-dot search of its second pass.
#pragma once

#include <cstdint>

// The ring generator: a 48-bit state stepped through a sine of the state, so the sequence is
// the same on every frame and every render.
class WoodRingRandom {
public:
    WoodRingRandom();  // state 1, then one step whose value is discarded
    float next();      // the top 30 of the 48 state bits as a value in [0, 1)

private:
    uint64_t state;
};

// The largest ring count the texture builds: far past any radius a unit tile can reach.
constexpr int maxRingCount = 1000000;

// floor(10 / layerSize) formed in single precision; 0 when layerSize is not positive (or NaN);
// *capped is set when the count was held at maxRingCount.
int ringCountFor(float layerSize, bool* capped);

// Fills radii[0..count-1] with the cumulative ring radii.
void buildRingRadii(float* radii, int count, float layerSize, float age, float randomness);

// Position in the ring that holds distance d (0 at its inner edge, 1 at its outer edge).
float ringPosition(const float* radii, int count, float d);

// Smallest squared distance from (x, y) (in grain cells) to the grain cells' feature points,
// over the cell holding the point and its neighbours, nearest first.
float nearestGrainDistance(float x, float y);
