#include "qutils/ErrorRecord.h"
#include "qutils/ProgressCallback.h"

namespace QUtils {

void ProgressCallback::reportError(const ErrorRecord* record) {
    // A chain is short; the depth bound only guards against a record that names itself.
    for (int depth = 0; record && depth < 64; record = record->nested, ++depth)
        message(Error, record->message);
}

}  // namespace QUtils
