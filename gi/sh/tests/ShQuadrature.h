// Gauss-Legendre nodes and weights on [a, b], for quadratures over the sphere in z = cos(theta)
// (exact for polynomials of degree below 2n).
#pragma once

#include <cmath>
#include <vector>

constexpr double pi = 3.14159265358979323846;

struct GaussLegendre {
    std::vector<double> nodes, weights;

    GaussLegendre(int n, double a, double b) {
        for (int i = 0; i < n; ++i) {
            double x = std::cos(pi * (i + 0.75) / (n + 0.5));
            double derivative = 0.0;
            for (int iteration = 0; iteration < 100; ++iteration) {
                double p0 = 1.0, p1 = x;
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                derivative = n * (x * p1 - p0) / (x * x - 1.0);
                const double step = p1 / derivative;
                x -= step;
                if (std::fabs(step) < 1e-15) break;
            }
            nodes.push_back(0.5 * (b - a) * x + 0.5 * (b + a));
            weights.push_back((b - a) / ((1.0 - x * x) * derivative * derivative));
        }
    }
};
