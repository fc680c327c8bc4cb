/*
 * Fits the six lens coefficients by searching for the set that leaves the smallest error over the
 * profile samples. fitDistortion binds the object and its samples into an objective, and each
 * trial set of the simplex comes back through computeFitError. That method overwrites the object's
 * own coefficients, so they hold trial values until the search ends and writes its result over
 * them. One object therefore cannot run two fits at once.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cameras/lens/DistortionSimplex.h"
#include "cameras/lens/MeasuredCameraDistortion.h"

namespace QUtils {

namespace {

constexpr int simplexVertices = LENS_COEFFICIENTS + 1;

// The random vertices lie around the identity, each coefficient within its own spread.
const double vertexCentre[LENS_COEFFICIENTS] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
const double vertexSpread[LENS_COEFFICIENTS] = {0.5, 0.5, 0.2, 0.1, 0.2, 0.2};

// A 48-bit linear congruential step stirred with the sine of the state; numbers in [0, 1).
class SimplexRandom {
public:
    SimplexRandom() : state(555) { next(); }

    float next() {
        // Unsigned arithmetic wraps here by definition; the mask below then keeps the low 48 bits
        // as the new state.
        const uint64_t t = 0x5DEECE66DULL * state + 11;
        const double s = std::sin(static_cast<double>(static_cast<int64_t>(t) >> 16));
        uint64_t sBits;
        std::memcpy(&sBits, &s, sizeof sBits);
        state = (t + (sBits >> 32)) & ((1ULL << 48) - 1);
        return static_cast<float>(static_cast<double>((state >> 18) & ((1ULL << 30) - 1)) * (1.0 / 1073741824.0));
    }

private:
    uint64_t state;
};

struct Vertex {
    double k[LENS_COEFFICIENTS];
    double error;
};

// Ascending, with errors that are not numbers last.
bool lessError(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

// Insertion sort: stable, and well defined whatever the errors are.
void sortByError(Vertex* v) {
    for (int i = 1; i < simplexVertices; ++i)
        for (int j = i; j > 0 && lessError(v[j].error, v[j - 1].error); --j)
            std::swap(v[j], v[j - 1]);
}

// p = base + s (to - from), coefficient by coefficient (p may be one of the others).
void step(const double* base, const double* from, const double* to, double s, double* p) {
    // Each element is read before it is written, which is what lets p alias base, from or to.
    for (int i = 0; i < LENS_COEFFICIENTS; ++i)
        p[i] = base[i] + s * (to[i] - from[i]);
}

class SampleObjective final : public DistortionObjective {
public:
    SampleObjective(MeasuredCameraDistortion& distortion, const LensProfileSamples& samples)
        : distortion(distortion), samples(samples) {}
    double error(const double k[LENS_COEFFICIENTS]) override { return distortion.computeFitError(samples, k); }

private:
    MeasuredCameraDistortion& distortion;
    const LensProfileSamples& samples;
};

}  // namespace

void searchDistortionSimplex(DistortionObjective& objective, const double start[LENS_COEFFICIENTS],
                             double result[LENS_COEFFICIENTS]) {
    Vertex v[simplexVertices];
    std::memcpy(v[0].k, start, sizeof v[0].k);
    SimplexRandom random;
    // Draws are consumed vertex by vertex, so swapping the loops would change the starting simplex
    // and with it the fit. A draw of 0.75 for coefficient 0 gives (1.5 - 1) * 0.5 + 1 = 1.25.
    for (int j = 1; j < simplexVertices; ++j)
        for (int i = 0; i < LENS_COEFFICIENTS; ++i)
            v[j].k[i] = (2.0 * random.next() - 1.0) * vertexSpread[i] + vertexCentre[i];
    for (Vertex& vertex : v)
        vertex.error = objective.error(vertex.k);

    double c[LENS_COEFFICIENTS];
    // Names the last slot, not a fixed vertex: after each sort it holds the worst one, and
    // assigning to w replaces that vertex.
    Vertex& w = v[simplexVertices - 1];
    for (int iteration = 0; iteration < distortionSearchIterations; ++iteration) {
        sortByError(v);
        for (int i = 0; i < LENS_COEFFICIENTS; ++i) {
            double sum = 0.0;
            for (int j = 0; j < simplexVertices - 1; ++j)
                sum += v[j].k[i];
            c[i] = sum / (simplexVertices - 1);
        }
        const double f0 = v[0].error, f5 = v[simplexVertices - 2].error, f6 = w.error;

        Vertex r;
        step(c, w.k, c, 1.0, r.k);  // c + (c - w)
        r.error = objective.error(r.k);
        // Any comparison with NaN is false, so a NaN reflection error falls through both tests,
        // skips the contraction and reaches the shrink.
        if (f0 <= r.error && r.error < f5) {
            w = r;
        } else if (r.error < f0) {
            Vertex e;
            step(c, w.k, c, 2.0, e.k);  // c + 2 (c - w)
            e.error = objective.error(e.k);
            // A NaN expansion error also fails this test, which keeps the reflection.
            w = e.error < r.error ? e : r;
        } else {
            if (r.error >= f5) {
                Vertex contracted;
                step(w.k, w.k, c, 0.5, contracted.k);  // w + (c - w) / 2
                contracted.error = objective.error(contracted.k);
                if (contracted.error < f6) {
                    w = contracted;
                    // The replacement ends this iteration; without the jump the shrink would run
                    // as well.
                    continue;
                }
            }
            // Neither move helped, or the reflection's error is not a number: shrink towards the best.
            for (int j = 1; j < simplexVertices; ++j) {
                // Vertex 0 stays put with its known error, while the others move halfway to it and
                // must be evaluated again.
                step(v[0].k, v[0].k, v[j].k, 0.5, v[j].k);
                v[j].error = objective.error(v[j].k);
            }
        }
    }
    // c was computed before the last iteration's move, so that move does not affect the result,
    // and the error at c itself is not evaluated.
    std::memcpy(result, c, sizeof c);
}

// Sorts the caller's table in place, so its order is lost. The values 4, 1, 3, 2 give 0.5 * 2 +
// 0.5 * 3 = 2.5; an empty table gives 0.
double medianOf(Table<double>& values) {
    const int n = values.count();
    if (n == 0)
        return 0.0;
    // std::sort needs a strict weak ordering, which plain < does not provide once a NaN is
    // present.
    std::sort(values.data(), values.data() + n, lessError);
    if (n % 2)
        return values[n / 2];
    // Halves first: the mean of two large values must not overflow.
    return 0.5 * values[n / 2 - 1] + 0.5 * values[n / 2];
}

double MeasuredCameraDistortion::computeFitError(const LensProfileSamples& samples, const double k[LENS_COEFFICIENTS]) {
    std::memcpy(coefficients, k, sizeof coefficients);
    EAFSumSquaredDistances accumulator;
    accumulator.reset();
    for (int i = 0; i < samples.count(); ++i) {
        const LensProfileSample& sample = samples[i];
        // Samples whose grid position the border contains are left out of the error.
        if (gridBorder.contains(sample.column, sample.row))
            continue;
        double mapped[2];
        applyLensPolynomial(coefficients, sample.measured[0], sample.measured[1], mapped[0], mapped[1]);
        accumulator.accumulate(mapped, sample);
    }
    return accumulator.getError();
}

void MeasuredCameraDistortion::fitDistortion(const LensProfileSamples& samples) {
    SampleObjective objective(*this, samples);
    double start[LENS_COEFFICIENTS];
    getCoefficients(start);
    searchDistortionSimplex(objective, start, coefficients);
}

}  // namespace QUtils
