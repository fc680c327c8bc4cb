/*
 * Finds the three feature points nearest to a position by hashing the unit cubes around it, so
 * points are recomputed on each search and never stored. The cumulative table is filled under the
 * mutex, by setup or by the first search, and search draws each cube's point count from it. setup
 * writes plain fields that search reads without the lock, so the two must not overlap.
 */
#include "textures/single/cellular/CellularNoise.h"

#include <algorithm>
#include <cmath>

#include "textures/single/common/CellHash.h"

using namespace QUtils;

CellularNoise::CellularNoise() : built(false), density(0.25f), size(0.2f), spread(0.5f), chess(false) {
    table[0] = -1.0;
    for (int i = 1; i < 11; ++i) table[i] = 1.0;
}

void CellularNoise::setup(float newDensity, float newSize, float newSpread, bool newChess) {
    density = newDensity;
    size = newSize;
    spread = newSpread;
    chess = newChess;
    built.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> guard(lock);
    buildTable();
}

// Poisson probabilities of 0..10 points, accumulated; the last entry is 1 so that every draw
// finds a count.
void CellularNoise::buildTable() {
    const double lambda = std::max(0.05, double(density));
    const double e = std::exp(lambda);
    double power = 1.0, factorial = 1.0, sum = 0.0;
    for (int i = 0; i <= 10; ++i) {
        if (i > 0) {
            power *= lambda;
            factorial *= i;
        }
        // Equals lambda^i * e^-lambda / i!. At density 0.25 the running sums start 0.7788, 0.9735,
        // 0.9978.
        const double p = 1.0 / ((1.0 / power) * e * factorial);
        sum = i == 0 ? p : sum + p;
        table[i] = sum;
    }
    table[10] = 1.0;
    built.store(true, std::memory_order_release);
}

void CellularNoise::ensureTable() {
    if (built.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(lock);
    // Another thread may have built the table while this one waited; the mutex already orders the
    // memory, so a relaxed load is enough.
    if (!built.load(std::memory_order_relaxed)) buildTable();
}

int CellularNoise::pointCount(double u) const {
    // Counts the entries C[1] to C[9] below u, giving 0 to 9. At density 0.25, u = 0.98 passes
    // 0.9735 but not 0.9978, so the cube gets 1 point.
    int n = 0;
    for (int k = 1; k <= 9; ++k)
        if (u > table[k]) ++n;
    return n;
}

CellularDistances CellularNoise::search(const Vector& p) {
    ensureTable();
    const float divisor = size <= 1e-9f ? 1e-9f : size;
    const Vector q = p / divisor;
    const int32_t hx = CellHash::cellIndex(float(std::floor(double(q.x))));
    const int32_t hy = CellHash::cellIndex(float(std::floor(double(q.y))));
    const int32_t hz = CellHash::cellIndex(float(std::floor(double(q.z))));
    // The table's mean never drops below 0.05, so a density of almost nothing has to be caught
    // here to give empty cubes.
    const bool hasPoints = density > 1e-6f;

    // Only the nearest point's parity is ever read, so it alone is carried along.
    CellularDistances r{1e97, 1e98, 1e99, 0};
    for (int i = 0; i < cellNeighbourCount; ++i) {
        const CellNeighbour& o = CellNeighbourOrder[i];
        const int32_t cx = hx + o.dx, cy = hy + o.dy, cz = hz + o.dz;
        // The seed depends on the cube alone, and the count, x, y and z are drawn from it in a
        // fixed order; changing that order moves every point.
        uint32_t s = CellHash::seed(cx, cy, cz);
        const int n = hasPoints ? pointCount(CellHash::unit(s)) : 0;
        for (int j = 0; j < n; ++j) {
            s = CellHash::next(s);
            const float px = float(double(cx) + CellHash::unit(s));
            s = CellHash::next(s);
            const float py = float(double(cy) + CellHash::unit(s));
            s = CellHash::next(s);
            const float pz = float(double(cz) + CellHash::unit(s));
            const double d = double(((px - q.x) * (px - q.x) + (py - q.y) * (py - q.y)) + (pz - q.z) * (pz - q.z));
            const int parity = chess && d < r.f1 ? int((CellHash::seed(cx, cy + j, cz) % 199u) & 1u) : 0;
            if (d < r.f1) {
                r.f3 = r.f2;
                r.f2 = r.f1;
                r.f1 = d;
                r.parity1 = parity;
            } else if (d < r.f2) {
                r.f3 = r.f2;
                r.f2 = d;
            } else if (d < r.f3) {
                r.f3 = d;
            }
        }
        // Stops once the third distance is within the next cube's bound, which relies on the
        // neighbours being listed by rising bound. The bounds are compared with unscaled squared
        // distances, so the spread factor must wait until after the loop.
        if (i + 1 >= cellNeighbourCount || !(r.f3 > double(CellNeighbourOrder[i + 1].bound))) break;
    }
    const double factor = spread > 0.0f ? 1.0 / double(spread) : 10.0;
    r.f1 *= factor;
    r.f2 *= factor;
    r.f3 *= factor;
    return r;
}
