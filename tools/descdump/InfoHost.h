// The host that descdump hands to a descriptor's registerPlugin: it prints the plug-in's
// parameters with their types and defaults, filtered by an input and an output type.
#pragma once

#include <cstdio>

#include "framework/plugin/QuilPlugin.h"

namespace QUtils {
struct QuilParamDesc;
}

class InfoHost : public QUtils::QuilPluginHost {
public:
    // Mode bits: parameters are printed, the header line comes first.
    enum : int { PRINT_PARAMETERS = 1, PRINT_HEADER = 2 };
    // Filter values: no filter, and "only the other direction was asked for" (matches nothing).
    enum : int { NO_FILTER = 10000, OTHER_SIDE_ONLY = 10001 };

    InfoHost(int inputFilter, int outputFilter, int mode, FILE* out = stdout)
        : mode(mode), inputFilter(inputFilter), outputFilter(outputFilter), out(out) {}

    void addPluginDesc(QUtils::QuilPluginDesc* desc) override;
    void removePluginDesc(QUtils::QuilPluginDesc* desc) override {}
    int registerParam(QUtils::QuilPluginDesc* desc, int index, const char* name, int type, int count,
                      const char* help) override {
        return 1;
    }

    void printParameter(const QUtils::QuilParamDesc& param);

private:
    void printDefault(const QUtils::QuilParamDesc& param);

    int mode;
    int inputFilter;
    int outputFilter;
    FILE* out;
};
