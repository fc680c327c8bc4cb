/*
 * Combines the entries of plugin lists by sum, difference or average, for floats and for
 * four-channel colours. Two templates hold the arithmetic, combine for the value at a point and
 * combineRange for the bounds, and the output classes pass them a lambda that fetches entry i. The
 * node evaluates nothing itself: it fills the operation and the lists from its parameters, and its
 * output objects read those same members by reference.
 */
#include "textures/maya/nodes/TexPlusMinusAverage.h"

#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

enum PlusMinusOperation { NoCombination = 0, Sum = 1, Subtract = 2, Average = 3 };

// Overloads for both entry types, so that the templates can average either; a colour's alpha is
// divided as well.
float divided(float x, float n) { return x / n; }
AColor divided(const AColor& c, float n) { return AColor(c.color.r / n, c.color.g / n, c.color.b / n, c.alpha / n); }

// The cast relies on the ID naming exactly this interface. The result can be null, which the
// callers test for.
TextureFloatInterface* floatEntry(const QuilPluginList& list, int i) {
    return static_cast<TextureFloatInterface*>(PluginBase::getInterface(list[i], TextureInterfaceIDs::TextureFloat));
}

// Combines n entries by the operation; T is a float or a colour, zero the empty value. The value
// of entry i comes from at(i) (zero when it contributes nothing), each entry asked once.
template <class T, class At>
T combine(int operation, int n, const T& zero, At at) {
    // Keeps at(0) from reading an empty list and the average from dividing by 0.
    if (n <= 0) return zero;
    switch (operation) {
        case NoCombination: return at(0);
        case Sum:
        case Average: {
            T sum = zero;
            for (int i = 0; i < n; ++i) sum += at(i);
            // The divisor is the length of the list, not the number of usable entries: 2, null and
            // 4 average to 6 / 3 = 2.
            return operation == Sum ? sum : divided(sum, float(n));
        }
        case Subtract: {
            // The first entry is read apart from the loop, so a list of one gives that entry
            // unchanged; 10, 2 and 3 give 10 - 5 = 5.
            const T first = at(0);
            T rest = zero;
            for (int i = 1; i < n; ++i) rest += at(i);
            return first - rest;
        }
        default: return zero;
    }
}

// The same over ranges: subtracting takes the opposite ends of the subtracted entries.
template <class T, class Range>
void combineRange(int operation, int n, const T& zero, Range range, T& min, T& max) {
    // Set before the return below, so an empty list or an unknown operation gives the range zero
    // to zero, matching the zero that combine returns.
    min = max = zero;
    if (n <= 0 || operation < NoCombination || operation > Average) return;
    if (operation == NoCombination) {
        range(0, min, max);
        return;
    }
    T loSum = zero, hiSum = zero;
    for (int i = 0; i < n; ++i) {
        // Reset for each entry, because the callers' lambdas leave both untouched when an entry
        // has no usable interface.
        T lo = zero, hi = zero;
        range(i, lo, hi);
        if (operation == Subtract && i > 0) {
            // Entry 0 has already set min and max. A first entry of 4 to 6 less a second of 1 to 2
            // gives 4 - 2 = 2 up to 6 - 1 = 5.
            min = min - hi;
            max = max - lo;
        } else if (operation == Subtract) {
            min = lo;
            max = hi;
        } else {
            loSum += lo;
            hiSum += hi;
        }
    }
    // The difference already stands in min and max; the sums are still zero here and would
    // overwrite it.
    if (operation == Subtract) return;
    min = operation == Average ? divided(loSum, float(n)) : loSum;
    max = operation == Average ? divided(hiSum, float(n)) : hiSum;
}

}  // namespace

TexPlusMinusAverageParams::TexPlusMinusAverageParams() {
    addParamInt("operation", 1, PARAM_SINGLE, "0 - No operation; 1 - Sum; 2 - Subtract from first; 3 - Average");
    addParamPlugin("input1D", TextureInterfaceIDs::TextureFloat, 0);
    addParamPlugin("input2D", TextureInterfaceIDs::Texture, 0);
    addParamPlugin("input3D", TextureInterfaceIDs::Texture, 0);
    addOutputParamTextureFloat("output1D");
    addOutputParamTexture("output2D");
    addOutputParamTexture("output3D");
}

float TexPlusMinusAverage1d::getTexFloat(QuilContext& rc) {
    return combine(operation, list.getCount(), 0.0f, [&](int i) {
        TextureFloatInterface* entry = floatEntry(list, i);
        return entry ? entry->getTexFloat(rc) : 0.0f;
    });
}

void TexPlusMinusAverage1d::getTexFloatBounds(float& min, float& max) {
    combineRange(operation, list.getCount(), 0.0f, [&](int i, float& lo, float& hi) {
        if (TextureFloatInterface* entry = floatEntry(list, i)) entry->getTexFloatBounds(lo, hi);
    }, min, max);
}

AColor TexPlusMinusAverage3d::getTexColor(QuilContext& rc) {
    const AColor zero(0.0f, 0.0f, 0.0f, 0.0f);
    return combine(operation, list.getCount(), zero, [&](int i) {
        TextureInterface* entry = colorTextureOf(list[i]);
        return entry ? entry->getTexColor(rc) : zero;
    });
}

void TexPlusMinusAverage3d::getTexColorBounds(AColor& min, AColor& max) {
    const AColor zero(0.0f, 0.0f, 0.0f, 0.0f);
    combineRange(operation, list.getCount(), zero, [&](int i, AColor& lo, AColor& hi) {
        if (TextureInterface* entry = colorTextureOf(list[i])) entry->getTexColorBounds(lo, hi);
    }, min, max);
}

TexPlusMinusAverage::TexPlusMinusAverage(QuilPluginDesc* desc) : QuilPlugin(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("operation", &operation);
    params->setParamCache("input1D", &input1D);
    params->setParamCache("input2D", &input2D);
    params->setParamCache("input3D", &input3D);
    // The outputs are members of this node, so pointers to them hold only as long as the node
    // lives.
    params->setOutputParamCache("output1D", &output1D);
    params->setOutputParamCache("output2D", &output2D);
    params->setOutputParamCache("output3D", &output3D);
}

}  // namespace QUtils
