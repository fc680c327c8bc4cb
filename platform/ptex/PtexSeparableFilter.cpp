/*
 * Filters one look-up by spreading a separable kernel over a face and the faces around it. eval
 * builds the kernel, splitAndApply cuts off what hangs over the edges, and the edge and corner
 * routines turn the cut pieces to the neighbour's orientation until apply adds their texels to
 * _result. These steps share _weight, the final divisor, which corner pieces correct on the way,
 * and _ok, which a failure deep in the walk clears to fail the whole look-up. As this state lives
 * in the object, a filter can run only one look-up at a time.
 */
#include "platform/ptex/PtexSeparableFilter.h"

#include "platform/ptex/PtexFilterSupport.h"

#include <algorithm>
#include <cmath>

namespace quilptex {

namespace {

enum BorderMode { m_clamp = 0, m_black = 1, m_periodic = 2 };

}  // namespace

// Writes result only when it returns true; a failed look-up leaves it as it was.
bool PtexSeparableFilter::eval(float* result, int firstChan, int nChannels, int faceid, float u,
                               float v, float uw1, float vw1, float uw2, float vw2, float width,
                               float blur)
{
    _nchan = channelsToFilter(_file, result, firstChan, nChannels, faceid);
    if (_nchan == 0)
        return false;
    if (constantNeighbourhood(_file, result, firstChan, _nchan, faceid))
        return true;
    const FaceInfo& f = _file.faceInfo(faceid);
    const DataType dt = _file.dataType();

    // Extent of the box around both derivative vectors: 0.02 and -0.03 give 0.05.
    float uw = std::fabs(uw1) + std::fabs(uw2), vw = std::fabs(vw1) + std::fabs(vw2);
    switch (_file.uBorderMode()) {
    case m_clamp: u = std::clamp(u, 0.0f, 1.0f); break;
    case m_periodic: u = u - std::floor(u); break;
    default: u = std::clamp(u, -4.0f, 5.0f); break;  // black: a few faces out is all black
    }
    switch (_file.vBorderMode()) {
    case m_clamp: v = std::clamp(v, 0.0f, 1.0f); break;
    case m_periodic: v = v - std::floor(v); break;
    default: v = std::clamp(v, -4.0f, 5.0f); break;
    }
    // Tested after the border modes, since clamp lets a NaN through and wrapping an infinite
    // coordinate makes one.
    if (!allFinite({u, v, uw, vw, width, blur}))
        return false;

    const bool subface = f.isSubface();
    // A subface's coordinates span half a main face, so a blur of 0.1 is 0.2 here; the halving
    // before buildKernel brings it back to 0.1.
    uw = uw * width + blur * (subface ? 2.0f : 1.0f);
    vw = vw * width + blur * (subface ? 2.0f : 1.0f);
    // Finite factors can still overflow to infinity when multiplied.
    if (!allFinite({uw, vw}))
        return false;
    PtexSeparableKernel k;
    if (subface) {
        // Built as on the main face, then brought down to the subface's resolution.
        buildKernel(k, u * .5f, v * .5f, uw * .5f, vw * .5f, Res(f.res.ulog2 + 1, f.res.vlog2 + 1));
        // An axis at level 0 is refined first, or the decrement below would take it to -1. The tap
        // positions need no change: u = 0.5 at 8 texels per main face is 0.25 * 8 = 2, the same as
        // 0.5 * 4 on the subface.
        if (k.res.ulog2 == 0)
            k.upresU();
        if (k.res.vlog2 == 0)
            k.upresV();
        k.res.ulog2--;
        k.res.vlog2--;
    } else {
        buildKernel(k, u, v, uw, vw, f.res);
    }
    k.stripZeros();
    if (k.uw <= 0 || k.vw <= 0 || !k.usable())
        return false;
    // Taken before the split, which cuts k down to the part on this face.
    _weight = k.weight();
    if (_loops.firstChan != firstChan || _loops.nchan != _nchan)
        _loops = PtexTexelLoops(dt, firstChan, _nchan, _file.numChannels());
    clearSums(_result, _nchan);
    _ok = true;
    _depth = 0;
    splitAndApply(k, faceid, f);
    _lastFace.settle();
    // Corner pieces can take weight out, and a zero would be divided by next.
    if (!_ok || !(_weight != 0))
        return false;
    // The sums hold raw stored values, so one factor removes both the kernel weight and the data
    // type's scale.
    float scale = 1.0f / (_weight * oneValue(dt));
    for (int c = 0; c < _nchan; ++c)
        result[c] = float(_result[c] * scale);
    return true;
}

// The side strips come off first, at full height, and give up their corners before crossing the
// edge. The top and bottom strips are then cut from what is left, so no corner is counted twice. A
// 4x4 kernel at (6, 6) on 8x8 texels ends as four 2x2 pieces: corner, right, top and this face.
void PtexSeparableFilter::splitAndApply(PtexSeparableKernel& k, int faceid, const FaceInfo& f)
{
    if (++_depth > kMaxDepth || !k.usable()) {
        _ok = false;
        --_depth;
        return;
    }
    // In black mode the part over an open edge is dropped but its weight stays in _weight, so it
    // counts as zeros.
    const bool keepU = _file.uBorderMode() != m_black, keepV = _file.vBorderMode() != m_black;
    bool splitR = k.u + k.uw > k.res.u(), splitL = k.u < 0;
    bool splitT = k.v + k.vw > k.res.v(), splitB = k.v < 0;
    PtexSeparableKernel ka, kc;
    if (splitR) {
        if (f.adjface(e_right) >= 0) {
            k.splitR(ka);
            if (splitT) {
                if (f.adjface(e_top) >= 0) {
                    ka.splitT(kc);
                    applyToCorner(kc, faceid, f, e_top);
                } else
                    ka.mergeT(keepV);
            }
            if (splitB) {
                if (f.adjface(e_bottom) >= 0) {
                    ka.splitB(kc);
                    applyToCorner(kc, faceid, f, e_right);
                } else
                    ka.mergeB(keepV);
            }
            applyAcrossEdge(ka, faceid, f, e_right);
        } else
            k.mergeR(keepU);
    }
    if (splitL) {
        if (f.adjface(e_left) >= 0) {
            k.splitL(ka);
            if (splitT) {
                if (f.adjface(e_top) >= 0) {
                    ka.splitT(kc);
                    applyToCorner(kc, faceid, f, e_left);
                } else
                    ka.mergeT(keepV);
            }
            if (splitB) {
                if (f.adjface(e_bottom) >= 0) {
                    ka.splitB(kc);
                    applyToCorner(kc, faceid, f, e_bottom);
                } else
                    ka.mergeB(keepV);
            }
            applyAcrossEdge(ka, faceid, f, e_left);
        } else
            k.mergeL(keepU);
    }
    if (splitT) {
        if (f.adjface(e_top) >= 0) {
            k.splitT(ka);
            applyAcrossEdge(ka, faceid, f, e_top);
        } else
            k.mergeT(keepV);
    }
    if (splitB) {
        if (f.adjface(e_bottom) >= 0) {
            k.splitB(ka);
            applyAcrossEdge(ka, faceid, f, e_bottom);
        } else
            k.mergeB(keepV);
    }
    apply(k, faceid, f);
    --_depth;
}

void PtexSeparableFilter::applyAcrossEdge(PtexSeparableKernel& k, int faceid, const FaceInfo& f,
                                          int eid)
{
    int afid = f.adjface(eid), aeid = f.adjedge(eid);
    const FaceInfo* af = &_file.faceInfo(afid);
    // Quarter turns between the two faces: right edge (1) against left edge (3) gives 0. The value
    // can leave 0..3, as bottom against left gives -1.
    int rot = eid - aeid + 2;
    bool fIsSubface = f.isSubface(), afIsSubface = af->isSubface();
    if (fIsSubface != afIsSubface) {
        if (afIsSubface) {
            // Main face to subface: the kernel lands on the primary subface or its neighbour.
            if (!k.adjustMainToSubface(eid)) {
                int neid = (aeid + 3) % 4;
                afid = af->adjface(neid);
                aeid = af->adjedge(neid);
                if (afid < 0)
                    return;
                af = &_file.faceInfo(afid);
                rot += neid - aeid + 2;
            }
        } else {
            // A main face names just one subface per edge; the other one of the pair needs a
            // different offset.
            bool primary = af->adjface(aeid) == faceid;
            k.adjustSubfaceToMain(eid - int(primary));
        }
    }
    k.rotate(rot);
    // A subface is smaller, so the piece may overhang it and has to be split again.
    if (afIsSubface)
        splitAndApply(k, afid, *af);
    else
        apply(k, afid, *af);
}

void PtexSeparableFilter::applyToCorner(PtexSeparableKernel& k, int faceid, const FaceInfo& f,
                                        int eid)
{
    // Walk clockwise around the corner vertex gathering its faces.
    constexpr int kMaxValence = 10;
    int cfaceId[kMaxValence], cedgeId[kMaxValence];
    const FaceInfo* cface[kMaxValence];
    int afid = faceid, aeid = eid;
    const FaceInfo* af = &f;
    bool prevIsSubface = af->isSubface();
    int numCorners = 0;
    for (int i = 0; i < kMaxValence; ++i) {
        int prevFace = afid;
        afid = af->adjface(aeid);
        aeid = (af->adjedge(aeid) + 1) % 4;
        // Ends at an open edge or back at the start. Entry 0 is the face across eid and the last
        // one the other edge neighbour, so with four faces the walk closes at i = 3 and leaves one
        // corner face.
        if (afid < 0 || (afid == faceid && aeid == eid)) {
            numCorners = i - 2;
            break;
        }
        af = &_file.faceInfo(afid);
        cfaceId[i] = afid;
        cedgeId[i] = aeid;
        cface[i] = af;
        bool isSubface = af->isSubface();
        if (prevIsSubface && !isSubface && af->adjface((aeid + 3) % 4) == prevFace) {
            // A subface "tee": the corner lies on the main face's edge.
            bool primary = i == 1;
            k.adjustSubfaceToMain(eid + int(primary) * 2);
            k.rotate(eid - aeid + 3 - int(primary));
            splitAndApply(k, afid, *af);
            return;
        }
        prevIsSubface = isSubface;
    }
    if (numCorners == 1) {
        applyToCornerFace(k, f, eid, cfaceId[1], *cface[1], cedgeId[1]);
    } else if (numCorners > 1) {
        // Valence 5 and up: a symmetric kernel shared equally by the corner faces.
        k.rotate(eid + 2);
        float initialWeight = k.weight();
        float newWeight = k.makeSymmetric(initialWeight);
        // eid is 2 because k has already been turned by eid + 2; the copy is needed as each face's
        // turn changes the kernel.
        for (int i = 1; i <= numCorners; ++i) {
            PtexSeparableKernel kc = k;
            applyToCornerFace(kc, f, 2, cfaceId[i], *cface[i], cedgeId[i]);
        }
        // Swaps the piece's old weight for what was really applied: 0.1 replaced by two shares of
        // 0.08 adds 0.06.
        _weight += newWeight * float(numCorners) - initialWeight;
    } else {
        // Valence 2 or 3: no corner face, its share leaves the normalisation.
        _weight -= k.weight();
    }
}

void PtexSeparableFilter::applyToCornerFace(PtexSeparableKernel& k, const FaceInfo& f, int eid,
                                            int cfid, const FaceInfo& cf, int ceid)
{
    bool fIsSubface = f.isSubface(), cfIsSubface = cf.isSubface();
    if (fIsSubface != cfIsSubface) {
        if (cfIsSubface)
            k.adjustMainToSubface(eid + 3);
        else
            k.adjustSubfaceToMain(eid + 3);
    }
    k.rotate(eid - ceid + 2);
    if (cfIsSubface)
        splitAndApply(k, cfid, cf);
    else
        apply(k, cfid, cf);
}

void PtexSeparableFilter::apply(PtexSeparableKernel& k, int faceid, const FaceInfo& f)
{
    if (k.uw <= 0 || k.vw <= 0)
        return;
    if (!k.usable()) {
        _ok = false;
        return;
    }
    // Comes before the trimming, which compares texel positions at the kernel's final resolution.
    while (k.res.ulog2 > f.res.ulog2)
        k.downresU();
    while (k.res.vlog2 > f.res.vlog2)
        k.downresV();
    // A kernel that still reaches past this face (a footprint wider than its neighbour) keeps
    // only the part that lies on it.
    if (k.u < 0) {
        if (k.u + k.uw <= 0)
            return;
        k.mergeL(false);
    }
    if (k.u + k.uw > k.res.u()) {
        if (k.u >= k.res.u())
            return;
        k.mergeR(false);
    }
    if (k.v < 0) {
        if (k.v + k.vw <= 0)
            return;
        k.mergeB(false);
    }
    if (k.v + k.vw > k.res.v()) {
        if (k.v >= k.res.v())
            return;
        k.mergeT(false);
    }
    const FaceData* data = _lastFace.get(faceid, k.res);
    if (!data || !data->ready(k.u, k.v, k.u + k.uw, k.v + k.vw)) {
        _ok = false;
        return;
    }
    k.apply(_result, *data, _loops);
}

}  // namespace quilptex
