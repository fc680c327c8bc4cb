// Function publishing of the SDK stand-in: one published interface that tests script (its
// status, or a throw) and that records each call's parameters.
#pragma once

#include "platform/maxsdk/MaxObjects.h"

#include <vector>

typedef short FunctionID;
typedef int FPStatus;

// Parameter type codes.
constexpr int FP_TYPE_INT = 1;
constexpr int FP_TYPE_STRING = 8;

// A typed value. Init and Free are counted by the stand-in.
struct MAXSDK_API FPValue {
    int type = 0;
    int i = 0;
    const char* s = nullptr;

    FPValue() = default;
    FPValue(int valueType, int value) : type(valueType), i(value) {}
    FPValue(int valueType, const char* value) : type(valueType), s(value) {}
    void Init();
    void Free();
};

// The parameters of one call; constructions and destructions are counted.
class MAXSDK_API FPParams {
public:
    FPParams();
    ~FPParams();
    FPParams(const FPParams&) = delete;
    FPParams& operator=(const FPParams&) = delete;
    void add(const FPValue& value) { params.push_back(value); }
    std::vector<FPValue> params;
};

class MAXSDK_API FPInterface : public BaseInterface {
public:
    // Records the call, then answers the scripted status or throws std::runtime_error.
    FPStatus Invoke(FunctionID function, TimeValue t, FPValue& result, FPParams* params);
};
