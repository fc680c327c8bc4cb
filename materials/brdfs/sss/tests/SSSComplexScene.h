// BRDFSSS2Complex as the renderer drives it: the subsurface test scene with the layered
// material made in place of BRDFSSS2. Its pooled elements and fields are read through the
// library's headers.
#pragma once

#include "SSSScene.h"
#include "materials/brdfs/sss/BRDFSSS2Complex.h"

namespace quiltest {

struct ComplexMaterial : SSSMaterial {
    explicit ComplexMaterial(int threads = 1) : SSSMaterial(threads, "BRDFSSS2Complex") {}
    QUtils::BRDFSSS2Complex& complex() { return *static_cast<QUtils::BRDFSSS2Complex*>(plugin); }
    QUtils::FastSSS2ComplexBSDF* layered(QUtils::QuilContext& sc, int flags = 0) {
        return static_cast<QUtils::FastSSS2ComplexBSDF*>(bsdfs->newBSDF(sc, flags));
    }
    QUtils::FastSSS2ComplexBSDF* layered() { return layered(context()); }
    void release(QUtils::FastSSS2ComplexBSDF* s, int thread = 0) { bsdfs->deleteBSDF(context(thread), s); }
};

}  // namespace quiltest
