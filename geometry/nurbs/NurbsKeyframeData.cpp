/*
 * Reads one motion sample of a NURBS surface from a parameter list and keeps its grid only if it
 * is rectangular. Control vertices and weights go through the same nested-list reader, then are
 * checked against each other and dropped together on a mismatch, so the two always agree in shape
 * after a read. Knot lists are read afterwards and do not depend on that check.
 */
#include "geometry/nurbs/NurbsKeyframeData.h"

#include <cstdio>

#include "geometry/nurbs/NurbsParamReads.h"

using namespace QUtils;

namespace {

using nurbs::listCount;

// Row i of a list of lists, element j read by readValue(param, j, time). An element that cannot
// be entered gives an empty row (counts read outside it would be the outer list's).
template <class Value, class ReadValue>
void readRows(QuilParameterList* params, const char* name, double time, std::vector<std::vector<Value>>& rows,
              ReadValue readValue) {
    QuilPluginParameter* param = params->getParam(name);
    // A missing parameter gives zero rows, so the loop below never touches the null pointer. The
    // outer count must be taken here, before an element is entered.
    rows.resize(param ? static_cast<size_t>(listCount(param, time)) : 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<Value>& row = rows[i];
        // Until releaseElement, counts and values read through param are those of row i. Each
        // entered row must be released before the next one is entered.
        void* element = param->getElement(static_cast<int>(i));
        if (!element) {
            row.clear();
            continue;
        }
        row.resize(static_cast<size_t>(listCount(param, time)));
        for (size_t j = 0; j < row.size(); ++j) row[j] = readValue(param, static_cast<int>(j), time);
        param->releaseElement(element);
    }
}

void readKnots(QuilParameterList* params, const char* name, double time, std::vector<double>& knots) {
    knots.clear();
    QuilPluginParameter* param = params->getParam(name);
    if (!param) return;
    const int count = listCount(param, time);
    knots.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) knots.push_back(double(param->getFloat(k, time)));
}

// An empty list passes for any length, so the caller has to compare the row counts itself.
template <class Row>
bool rowsHaveLength(const std::vector<Row>& rows, size_t length) {
    for (const Row& row : rows)
        if (row.size() != length) return false;
    return true;
}

}  // namespace

void NurbsKeyframeData::read(double sampleTime, QuilParameterList* params) {
    time = sampleTime;
    readRows(params, "cvs", time, cvs,
             [](QuilPluginParameter* param, int j, double t) { return param->getVector(j, t); });
    readRows(params, "weights", time, weights,
             [](QuilPluginParameter* param, int j, double t) { return double(param->getFloat(j, t)); });

    // The first row sets the width. Rows of 4, 4 and 4 vertices with weights of 4, 4 and 3 are
    // rejected; with no vertices at all, the weights must be empty too.
    const size_t rowLength = cvs.empty() ? 0 : cvs[0].size();
    const bool consistent = weights.size() == cvs.size() && rowsHaveLength(cvs, rowLength) &&
                            rowsHaveLength(weights, rowLength);
    if (!consistent) {
        std::printf("Mistake in NURBS.\n");
        cvs.clear();
        weights.clear();
    }

    readKnots(params, "uKnots", time, uKnots);
    readKnots(params, "vKnots", time, vKnots);
}
