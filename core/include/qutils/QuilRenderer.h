// The renderer as plug-ins see it: per-sequence data (threads, log, thread manager, records
// found by interface ID) and per-frame data (times, camera, origin offset).
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"

namespace QUtils {

class ProgressCallback;
class ThreadManager;

// Records published for the sequence (units, environment geometry ...) are found with
// getInterface(record ID); a record may be absent.
class QUIL_API QuilSequenceData : public PluginBase {
public:
    int threadCount = 1;                       // render threads; pools hold one slot each
    ProgressCallback* progress = nullptr;      // may be null
    ThreadManager* threadManager = nullptr;    // may be null
    int motionBlurOn = 0;
    int blurSamples = 1;
};

class QUIL_API QuilFrameData : public PluginBase {
public:
    double frameTime = 0.0;
    double blurStart = 0.0;  // motion-blur interval of the frame
    double blurEnd = 0.0;
};

class QUIL_API QuilRenderer : public PluginBase {
public:
    virtual QuilSequenceData* getSequenceData() = 0;
    virtual QuilFrameData* getFrameData() = 0;
    int getNumRenderThreads() { return getSequenceData()->threadCount; }
};

}  // namespace QUtils
