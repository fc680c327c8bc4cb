// The non-negative factorisation of resampled tables: what it reconstructs, its random start,
// the rows it must leave alone, and that a build gives the same factors on any run and thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "materials/brdfs/sampled/FactorBRDFTable.h"

namespace {

using namespace QUtils;

// Values are read row by row, so element (1, 2) of a 3 x 4 matrix is values[6]; the vector must
// hold at least rows * columns floats.
FactorMatrix matrixOf(size_t rows, size_t columns, const std::vector<float>& values) {
    FactorMatrix m;
    m.resize(rows, columns, false);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < columns; ++j) m.at(i, j) = values[i * columns + j];
    return m;
}

// The generator the start is drawn from, written out: x = x * 1103515245 + 12345, draws of
// bits 16..30 (0 to 32767), divided by 32767.
std::vector<float> startValues(uint32_t seed, size_t count) {
    std::vector<float> values;
    for (size_t i = 0; i < count; ++i) {
        // The state steps before each draw and wraps modulo 2^32, so the seed itself is never
        // drawn from. Seed 1 becomes 1103527590, whose draw is 16838, giving about 0.51387.
        seed = seed * 1103515245u + 12345u;
        values.push_back(float((seed >> 16) & 0x7FFFu) / 32767.0f);
    }
    return values;
}

// Compares bits, not values: 0.0 and -0.0 count as different. The shapes are compared first so
// that memcmp stays inside both matrices, and the single call from row 0 relies on rows being
// stored without gaps.
bool identical(const FactorMatrix& a, const FactorMatrix& b) {
    return a.rows() == b.rows() && a.columns() == b.columns() &&
           (a.empty() || std::memcmp(a.row(0), b.row(0), a.rows() * a.columns() * sizeof(float)) == 0);
}

TEST(Factorisation, ReconstructsARankTwoMatrixWithNonNegativeFactors) {
    const size_t rows = 12, columns = 10;
    // The sum of two products of a row term and a column term, hence rank two. Both products stay
    // positive: the smallest falling column term is 2.0 - 0.15 * 9 = 0.65.
    std::vector<float> values;
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < columns; ++j)
            values.push_back(float((1.0 + i) * (0.5 + 0.1 * j) + (3.0 + std::sin(double(i))) * (2.0 - 0.15 * j)));
    const FactorMatrix m = matrixOf(rows, columns, values);
    FactorMatrix w, h, p;
    FactorRandom random(1);
    const int iterations = factorBRDFTable(m, 2, 1e-6f, 3000, w, h, random);
    EXPECT_GT(iterations, 1);
    ASSERT_EQ(w.rows(), rows);
    ASSERT_EQ(w.columns(), 2u);
    ASSERT_EQ(h.rows(), 2u);
    ASSERT_EQ(h.columns(), columns);
    // The product is compared, within 1%, because W and H are not unique: scaling a column of W up
    // and the matching row of H down gives the same table.
    FactorMatrix::product(w, h, p);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < columns; ++j) EXPECT_NEAR(p.at(i, j), m.at(i, j), 1e-2 * m.at(i, j)) << i << "," << j;
    for (const FactorMatrix* f : {&w, &h})
        for (size_t i = 0; i < f->rows(); ++i)
            for (size_t j = 0; j < f->columns(); ++j) EXPECT_GE(f->at(i, j), 0.0f);
}

TEST(Factorisation, OneIterationReturnsTheRandomStart) {
    const FactorMatrix m = matrixOf(3, 4, std::vector<float>(12, 1.0f));
    FactorMatrix w, h;
    FactorRandom random(5);
    EXPECT_EQ(factorBRDFTable(m, 2, 0.001f, 1, w, h, random), 1);
    // One stream serves both factors: the first 6 draws fill the 3 x 2 W and the next 8 the 2 x 4
    // H, so drawing H first would fail here.
    const std::vector<float> start = startValues(5, 6 + 8);
    EXPECT_TRUE(identical(w, matrixOf(3, 2, std::vector<float>(start.begin(), start.begin() + 6))));
    EXPECT_TRUE(identical(h, matrixOf(2, 4, std::vector<float>(start.begin() + 6, start.end()))));

    FactorMatrix we, he;
    // With zero terms the call returns 1 despite the limit of 150, and both factors come back
    // empty.
    EXPECT_EQ(factorBRDFTable(m, 0, 0.001f, 150, we, he, random), 1);
    EXPECT_TRUE(we.empty());
    EXPECT_TRUE(he.empty());
}

// An all-black table: every factor of H goes to 0, and the W pass that would divide by H's row
// sums leaves W as it started.
TEST(Factorisation, ZeroRowsOfHLeaveWUnchanged) {
    const FactorMatrix m = matrixOf(4, 3, std::vector<float>(12, 0.0f));
    FactorMatrix w, h;
    FactorRandom random(1);
    factorBRDFTable(m, 2, 0.001f, 150, w, h, random);
    // W takes the first 4 * 2 = 8 draws of the stream, so H's later draws are not needed.
    const std::vector<float> start = startValues(1, 8);
    EXPECT_TRUE(identical(w, matrixOf(4, 2, start)));
    for (size_t j = 0; j < h.rows(); ++j)
        for (size_t s = 0; s < h.columns(); ++s) EXPECT_EQ(h.at(j, s), 0.0f);
}

TEST(Factorisation, RepeatableAcrossRunsAndThreads) {
    std::vector<float> values;
    for (int i = 0; i < 64 * 16; ++i) values.push_back(float(1.0 + std::cos(0.37 * i) * std::cos(0.11 * i)));
    const FactorMatrix m = matrixOf(64, 16, values);
    // Each run makes its own generator from seed 1; the runs share just the constant input m.
    auto run = [&m](FactorMatrix& w, FactorMatrix& h) {
        FactorRandom random(1);
        factorBRDFTable(m, 4, 0.001f, 150, w, h, random);
    };
    FactorMatrix w0, h0;
    run(w0, h0);
    const int threads = 4;
    // Sized before the threads start, so each worker writes its own two elements and no vector
    // reallocates under it.
    std::vector<FactorMatrix> ws(threads), hs(threads);
    std::vector<std::thread> workers;
    // The index is captured by value because the loop goes on changing t while workers run.
    for (int t = 0; t < threads; ++t) workers.emplace_back([&, t] { run(ws[size_t(t)], hs[size_t(t)]); });
    for (std::thread& t : workers) t.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_TRUE(identical(ws[size_t(t)], w0)) << t;
        EXPECT_TRUE(identical(hs[size_t(t)], h0)) << t;
    }
}

}  // namespace
