// A chi-square test of sampled directions against a density: directions are binned over the
// sphere in cells of equal solid angle (16 bands of the height along an axis by 16 sectors of
// azimuth); each cell's expected count is the density integrated over it (midpoint rule on a
// finer grid). Densities are in the materials' units, where the uniform hemisphere is 1, so a
// density d means d / (2 pi) per steradian.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "qutils/Types.h"

namespace quiltest {

class DirectionHistogram {
public:
    static constexpr int bands = 16, sectors = 16;

    explicit DirectionHistogram(const QUtils::Vector& axis) : counts(bands * sectors, 0.0) {
        QUtils::Vector helper = std::fabs(axis.x) < 0.9f ? QUtils::Vector(1.0f, 0.0f, 0.0f) : QUtils::Vector(0.0f, 1.0f, 0.0f);
        z = QUtils::normalize(axis);
        x = QUtils::normalize(QUtils::cross(helper, z));
        y = QUtils::cross(z, x);
    }

    void add(const QUtils::Vector& direction) {
        const QUtils::Vector d = QUtils::normalize(direction);
        const double h = QUtils::dot(d, z);
        double phi = std::atan2(double(QUtils::dot(d, y)), double(QUtils::dot(d, x)));
        if (phi < 0.0) phi += 2.0 * M_PI;
        int band = int((h + 1.0) * 0.5 * bands), sector = int(phi / (2.0 * M_PI) * sectors);
        band = band < 0 ? 0 : band >= bands ? bands - 1 : band;
        sector = sector < 0 ? 0 : sector >= sectors ? sectors - 1 : sector;
        counts[band * sectors + sector] += 1.0;
        ++total;
    }

    // Expects the histogram to follow density (integrated over the sphere it may be below 1
    // when some samples are not binned: then the expected counts scale with total / mass).
    void expectFollows(const std::function<double(const QUtils::Vector&)>& density, const char* what) const {
        const int fine = 12;
        std::vector<double> expected(counts.size(), 0.0);
        double mass = 0.0;
        for (int b = 0; b < bands; ++b)
            for (int s = 0; s < sectors; ++s) {
                double cell = 0.0;
                for (int i = 0; i < fine; ++i)
                    for (int j = 0; j < fine; ++j) {
                        const double h = -1.0 + 2.0 * (b + (i + 0.5) / fine) / bands;
                        const double phi = 2.0 * M_PI * (s + (j + 0.5) / fine) / sectors;
                        const double r = std::sqrt(std::max(0.0, 1.0 - h * h));
                        const QUtils::Vector d = x * float(r * std::cos(phi)) + y * float(r * std::sin(phi)) + z * float(h);
                        cell += density(d);
                    }
                const double area = 4.0 * M_PI / (bands * sectors) / (fine * fine);
                expected[b * sectors + s] = cell * area / (2.0 * M_PI);
                mass += expected[b * sectors + s];
            }
        // Cells expecting fewer than 20 samples are pooled into one.
        double chi2 = 0.0, pooledObserved = 0.0, pooledExpected = 0.0;
        int cells = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            const double e = expected[i] / mass * total;
            if (e < 20.0) {
                pooledObserved += counts[i];
                pooledExpected += e;
                continue;
            }
            chi2 += (counts[i] - e) * (counts[i] - e) / e;
            ++cells;
        }
        if (pooledExpected >= 20.0) {
            chi2 += (pooledObserved - pooledExpected) * (pooledObserved - pooledExpected) / pooledExpected;
            ++cells;
        } else {
            EXPECT_LT(pooledObserved, 40.0 + 4.0 * pooledExpected) << what << ": samples where the density has none";
        }
        // The 99.99th percentile of chi-square with k degrees of freedom (Wilson-Hilferty).
        const double k = cells - 1, zq = 3.719;
        const double limit = k * std::pow(1.0 - 2.0 / (9.0 * k) + zq * std::sqrt(2.0 / (9.0 * k)), 3.0);
        EXPECT_GT(cells, 8) << what;
        EXPECT_LT(chi2, limit) << what << ": chi-square over " << cells << " cells";
        EXPECT_NEAR(mass, 1.0, 0.02) << what << ": the density's integral";
    }

    double total = 0.0;

private:
    QUtils::Vector x, y, z;
    std::vector<double> counts;
};

}  // namespace quiltest
