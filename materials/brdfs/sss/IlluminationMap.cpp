/*
 * Condenses irradiance samples into a binary tree and sums their dipole contribution around a
 * point. The build copies samples through the addSample callback, bounds them, partitions the copy
 * in place while splitting cells at their midpoint, and adds the sums up from the leaves; then the
 * copy is freed. evalTree only reads the finished nodes and decides per node whether its sums can
 * stand for everything below it.
 */
#include "materials/brdfs/sss/IlluminationMap.h"

#include <cmath>
#include <utility>

#include "framework/plugin/Allocation.h"
#include "platform/os/LargeBlock.h"
#include "qutils/IrradianceSample.h"

namespace QUtils {

namespace {

// On equal extents the lower axis wins, so a cube is split along x.
int largestAxis(const Vector& extent) {
    int axis = 0;
    if (extent.y > extent.x) axis = 1;
    if (extent.z > extent[axis]) axis = 2;
    return axis;
}

}  // namespace

float dipoleProfile(float d2, float sigmaTr, float zr, float zv, float albedoPrime) {
    const float dr = std::sqrt(zr * zr + d2), dv = std::sqrt(zv * zv + d2);
    if (dr <= 0.0f || dv <= 0.0f) return 0.0f;
    const float real = zr * (sigmaTr * dr + 1.0f) * std::exp(-sigmaTr * dr) / (dr * dr * dr);
    const float virt = zv * (sigmaTr * dv + 1.0f) * std::exp(-sigmaTr * dv) / (dv * dv * dv);
    const float r = albedoPrime * 0.25f * (real + virt);
    return r > 0.0f ? r : 0.0f;
}

IlluminationMap::~IlluminationMap() { clear(); }

void IlluminationMap::freeSamples() {
    // The size must be the mapped capacity, not sampleCount, which is smaller when addSample has
    // left out records.
    os::unmapLargeBlock(samples, size_t(sampleCapacity) * sizeof(BuildSample));
    samples = nullptr;
    sampleCount = sampleCapacity = 0;
}

void IlluminationMap::clear() {
    freeSamples();
    root = nullptr;
    os::unmapLargeBlock(nodes, nodeCapacity * sizeof(IlluminationNode));
    nodes = nullptr;
    nodeCapacity = nodeCount = 0;
}

void IlluminationMap::allocateNodes() {
    // Needs sampleCount of at least 1, as the unsigned subtraction would wrap at 0; build checks
    // this. Five samples need at most 5 leaves and 4 inner nodes, 9 in all.
    nodeCapacity = 2 * size_t(sampleCount) - 1;
    const size_t bytes = nodeCapacity * sizeof(IlluminationNode);
    nodes = static_cast<IlluminationNode*>(os::mapLargeBlock(bytes));
    if (!nodes) {
        nodeCapacity = 0;
        throwAllocationFailure(bytes);
    }
}

void IlluminationMap::build(IrradianceMap& map, float accuracy) {
    clear();
    // A larger accuracy gives a smaller threshold in evalTree, so more nodes are opened: 2 gives
    // 0.5.
    invAccuracy = 1.0f / accuracy;
    const int n = map.getNumSamples();
    if (n > 0) {
        const size_t bytes = size_t(n) * sizeof(BuildSample);
        samples = static_cast<BuildSample*>(os::mapLargeBlock(bytes));
        if (!samples) throwAllocationFailure(bytes);
        // Must be set before the enumeration, because addSample refuses every record once
        // sampleCount reaches it.
        sampleCapacity = n;
        map.enumSamples(*this);
    }
    // The box starts inverted so that the first sample sets both ends. If no sample was kept, root
    // stays null and evalTree adds nothing.
    Vector boxMin(1e20f, 1e20f, 1e20f), boxMax(-1e20f, -1e20f, -1e20f);
    for (int i = 0; i < sampleCount; ++i) {
        const Vector& p = samples[i].point;
        for (int a = 0; a < 3; ++a) {
            if (p[a] < boxMin[a]) boxMin[a] = p[a];
            if (p[a] > boxMax[a]) boxMax[a] = p[a];
        }
    }
    if (sampleCount > 0) {
        allocateNodes();
        root = buildTree(0, sampleCount, boxMin, boxMax);
    }
    freeSamples();
}

int IlluminationMap::addSample(IrradianceSampleRecord* record) {
    if (sampleCount >= sampleCapacity) return 0;
    // One position that is not finite would spoil the box and the sums of every node above it. A
    // skipped record still answers 1, so the enumeration goes on.
    if (record && isFinite(record->point)) samples[sampleCount++] = {record->point, record->packedIrradiance};
    return 1;
}

// Takes the next node of the block, which does not move during the build, so child pointers stay
// valid. The sums start at zero because leaves and parents add to them.
IlluminationNode* IlluminationMap::newNode(const Vector& boxMin, const Vector& boxMax) {
    IlluminationNode* node = &nodes[nodeCount++];
    node->positionSum = Vector();
    node->irradianceSum = Color();
    node->left = node->right = nullptr;
    node->boxMin = boxMin;
    node->boxMax = boxMax;
    node->count = 0;
    node->weight = 0.0f;
    return node;
}

void IlluminationMap::addLeafSums(IlluminationNode& node, int first, int n) const {
    for (int i = first; i < first + n; ++i) {
        const Color c = decodeIrradiance(samples[i].packedIrradiance);
        // The 0.001 gives black samples some weight, so the division by weight in evalTree has a
        // non-zero divisor. A grey 0.999 at x = 0 and a black sample at x = 1 have weights 1 and
        // 0.001, which puts the centroid near x = 0.001.
        const float w = (c.r + c.g + c.b) / 3.0f + 0.001f;
        node.irradianceSum += c;
        node.positionSum += samples[i].point * w;
        node.weight += w;
        node.count += 1;
    }
}

bool IlluminationMap::samePosition(int first, int n) const {
    for (int i = first + 1; i < first + n; ++i)
        if (samples[i].point != samples[first].point) return false;
    return true;
}

IlluminationNode* IlluminationMap::buildTree(int first, int n, const Vector& boxMin, const Vector& boxMax) {
    if (n <= 0) return nullptr;
    IlluminationNode* node = newNode(boxMin, boxMax);
    const int axis = largestAxis(boxMax - boxMin);
    // Between two neighbouring floats the midpoint rounds to one of them, and the strict
    // comparisons below then end the recursion.
    const float s = (boxMin[axis] + boxMax[axis]) * 0.5f;
    // A cell that cannot be halved any more holds its samples as one leaf.
    if (n == 1 || !(s > boxMin[axis] && s < boxMax[axis])) {
        addLeafSums(*node, first, n);
        return node;
    }
    // A swapped-in sample is tested next because left does not advance. Coordinates 0.7, 0.2, 0.9
    // with s = 0.5 end as 0.2, 0.9, 0.7 and L = 1. A sample exactly at s goes left.
    int left = first, end = first + n;
    while (left < end) {
        if (samples[left].point[axis] <= s) {
            ++left;
        } else {
            --end;
            std::swap(samples[left], samples[end]);
        }
    }
    int L = left - first;
    if ((L == 0 || L == n) && samePosition(first, n)) {
        addLeafSums(*node, first, n);
        return node;
    }
    // The samples differ but all fell on one side, so one is moved across. Both children must hold
    // at least one sample: the loop below dereferences them, and the node capacity counts on it.
    if (L == 0) L = 1;
    if (L == n) L = n - 1;
    Vector leftMax = boxMax, rightMin = boxMin;
    leftMax[axis] = s;
    rightMin[axis] = s;
    node->left = buildTree(first, L, boxMin, leftMax);
    node->right = buildTree(first + L, n - L, rightMin, boxMax);
    for (const IlluminationNode* child : {node->left, node->right}) {
        node->irradianceSum += child->irradianceSum;
        node->positionSum += child->positionSum;
        node->weight += child->weight;
        node->count += child->count;
    }
    return node;
}

// E and W are added to, so the caller sets their starting values. A cell containing P is opened
// whatever its size, since its centroid says little about samples that close.
void IlluminationMap::evalTree(const IlluminationNode* node, const Vector& P, Color& E, Color& W,
                               const DipoleCoefficients& s) const {
    if (!node) return;
    if (!node->isLeaf()) {
        const bool inside = node->boxMin.x <= P.x && P.x <= node->boxMax.x && node->boxMin.y <= P.y &&
                            P.y <= node->boxMax.y && node->boxMin.z <= P.z && P.z <= node->boxMax.z;
        if (inside) {
            evalTree(node->left, P, E, W, s);
            evalTree(node->right, P, E, W, s);
            return;
        }
    }
    const Vector centroid = node->positionSum / node->weight;
    const float d2 = (centroid - P).lengthSqr();
    // Opens a node that looks too large from P. With a threshold of 1 and a squared diagonal of 3,
    // a centroid at d2 = 4 is accepted (0.75) and one at d2 = 2 is opened (1.5). The negated test
    // also opens the node when d2 is 0.
    if (!node->isLeaf() && !((node->boxMax - node->boxMin).lengthSqr() / d2 < invAccuracy)) {
        evalTree(node->left, P, E, W, s);
        evalTree(node->right, P, E, W, s);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const float r = dipoleProfile(d2, s.sigmaTr[c], s.zr[c], s.zv[c], s.albedoPrime[c]);
        E[c] += node->irradianceSum[c] * r;
        // Weighting by count makes E / W a mean irradiance: 4 samples summing to 2 with r = 0.1
        // add 0.2 and 0.4, a ratio of 0.5.
        W[c] += r * float(node->count);
    }
}

}  // namespace QUtils
