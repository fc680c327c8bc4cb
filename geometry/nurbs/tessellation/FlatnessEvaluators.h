// The flatness measures of the domain subdivision: the deviation of a point from a chord in
// pixels of the output image, and the same measure with the mapping of parameter points onto
// the surface that the trim tessellation needs. The evaluators own nothing; whoever creates
// them keeps the frame data, net and evaluator alive.
#pragma once

#include "geometry/nurbs/trims/FlatnessEvaluator.h"

namespace QUtils {

class QuilFrameData;
class SurfaceEvaluator;
struct ControlNet;

// What a degenerate measure (camera on the chord's midpoint, non-finite input) counts as: large
// enough to split first, finite so that ordering stays defined.
constexpr double kUnboundedFlatnessError = 1e30;

// The error itself when finite, else kUnboundedFlatnessError.
double boundedFlatnessError(double error);

// Keeps no mutable state: render threads share one while they refine cells on demand.
class ProjectedPixelLengthEvaluator : public FlatnessEvaluator {
public:
    explicit ProjectedPixelLengthEvaluator(const QuilFrameData& frameData) : frameData(frameData) {}
    // |c - mid(a, b)| divided by the size of one pixel at the midpoint's distance from the
    // camera. An image width below 1 counts as 1.
    double flatnessError(const Vector& a, const Vector& b, const Vector& c) override;
    // The chord's midpoint and the pixel size at its distance are worked out once for both.
    void flatnessErrors(const Vector& a, const Vector& b, const Vector& c, const Vector& d, double& errorC,
                        double& errorD) override;

private:
    const QuilFrameData& frameData;
};

class TrimsFlatnessEvaluator : public TrimsFlatnessEvaluatorInterface {
public:
    TrimsFlatnessEvaluator(const ControlNet& net, SurfaceEvaluator& evaluator, FlatnessEvaluator& inner)
        : net(net), evaluator(evaluator), inner(inner) {}
    double flatnessError(const Vector& a, const Vector& b, const Vector& c) override {
        return inner.flatnessError(a, b, c);
    }
    void flatnessErrors(const Vector& a, const Vector& b, const Vector& c, const Vector& d, double& errorC,
                        double& errorD) override {
        inner.flatnessErrors(a, b, c, d, errorC, errorD);
    }
    void surfacePoint(Vector& out, const Vector& p) override;

private:
    const ControlNet& net;  // the net the evaluator was built from, kept for reference
    SurfaceEvaluator& evaluator;
    FlatnessEvaluator& inner;
};

}  // namespace QUtils
