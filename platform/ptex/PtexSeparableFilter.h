// Filters of quad faces that weight texels with a separable kernel and follow the file's
// adjacency across edges and corners.
#pragma once

#include "platform/ptex/PtexSeparableKernel.h"
#include "platform/ptex/Ptexture.h"

namespace quilptex {

class PtexSeparableFilter : public PtexFilter {
public:
    PtexSeparableFilter(PtexTexture* tex, const Options& opts)
        : _file(tex->file()), _opts(opts), _lastFace(tex->shareFile())
    {
    }
    bool eval(float* result, int firstChan, int nChannels, int faceid, float u, float v,
              float uw1, float vw1, float uw2, float vw2, float width, float blur) override;

protected:
    // Builds the kernel for (u, v) and footprint widths (uw, vw) on a face of resolution faceRes.
    virtual void buildKernel(PtexSeparableKernel& k, float u, float v, float uw, float vw,
                             Res faceRes) = 0;

    PtexFile& _file;
    Options _opts;

private:
    void splitAndApply(PtexSeparableKernel& k, int faceid, const FaceInfo& f);
    void applyAcrossEdge(PtexSeparableKernel& k, int faceid, const FaceInfo& f, int eid);
    void applyToCorner(PtexSeparableKernel& k, int faceid, const FaceInfo& f, int eid);
    void applyToCornerFace(PtexSeparableKernel& k, const FaceInfo& f, int eid, int cfid,
                           const FaceInfo& cf, int ceid);
    void apply(PtexSeparableKernel& k, int faceid, const FaceInfo& f);

    // Per evaluation.
    double _result[64] = {};
    float _weight = 0;
    int _nchan = 0;
    PtexTexelLoops _loops;  // for the channels of the last look-up
    bool _ok = true;
    int _depth = 0;
    LastFace _lastFace;
};


}  // namespace quilptex
