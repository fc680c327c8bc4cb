/*
 * Fetches a sample handle by way of the renderer's sequence data and its lighting record, giving 0
 * when any link is null.
 */
#include "materials/brdfs/common/BRDFGlossyReflectiveBase.h"

#include "qutils/LightingSettings.h"

namespace QUtils {

int newGlossySamplerId(QuilRenderer* renderer) {
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    LightingSettings* lighting = sequence ? LightingSettings::find(sequence) : nullptr;
    return lighting ? lighting->newSampleHandle() : 0;
}

}  // namespace QUtils
