/*
 * Writes the channel only after the layered shading has run, so sss.lightTotal is read as that
 * pass left it.
 */
#include "materials/brdfs/sss/FastSSS2ComplexBSDF.h"

#include "qutils/QuilContext.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

void FastSSS2ComplexBSDF::traceForward(QuilContext& sc, int doDiffuse) {
    LayeredBSDF::traceForward(sc, doDiffuse);
    if (sc.channelWriter) sc.channelWriter->writeColor(subsurfaceLightChannel, Color() - sss.lightTotal);
}

}  // namespace QUtils
