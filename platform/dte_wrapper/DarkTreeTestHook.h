// The stand-in engine's test hook: tests see every call the material made, in order, with its
// arguments, and make any call throw or answer 0. Recording takes a lock per call; it is off
// unless a test turns it on.
#pragma once

#include <string>
#include <vector>

#include "platform/dte_wrapper/DarkTreeEngine.h"

enum class DteCall {
    Initialize,
    ComponentLibsAdd,
    ComponentLibsRebuild,
    Create,
    Load,
    Type,
    TweakAccessTag,
    TweakType,
    Evaluate,
    Destroy,
    Count
};

// What an injected fault does: the call throws, or answers 0 (false, no handle, kind 0) without
// doing its work. None restores the call.
enum class DteFault { None, Throw, Zero };

struct DteTweakRecord {
    int tag = 0;
    unsigned char value[12] = {};  // the value's bytes: 4 for ints and floats, 12 for colours
};

struct DteCallRecord {
    DteCall call = DteCall::Count;
    DarkTreeHandle handle = 0;
    int number = 0;    // dteCreate: the thread count
    std::string text;  // the folder, file or tweak name
    DarkTreeEvalInput input = {};
    std::vector<DteTweakRecord> tweaks;
};

// Records calls from now on (or stops).
DTE_API void dteTestRecord(bool on);
DTE_API std::vector<DteCallRecord> dteTestCalls();
// Every later call of that kind takes the fault, until reset or another fault is set.
DTE_API void dteTestInject(DteCall call, DteFault fault);
// Back to a fresh process: no records, no faults, not recording, engine not initialised, no
// component folders, every live instance destroyed.
DTE_API void dteTestReset();
// Live instances (created and not destroyed).
DTE_API int dteTestLiveInstances();
// "dteInitialize" ... "dteDestroy".
DTE_API const char* dteCallName(DteCall call);
