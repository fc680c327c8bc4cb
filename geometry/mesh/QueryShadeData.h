// "EXT_QUERY_SHADA_DATA" (the name as the system spells it): a mesh geometry object's shade
// data by time, for plug-ins that sample the mesh themselves (mesh lights). They compile the
// shade data for their own sample times first.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Types.h"

namespace QUtils {
class QuilRenderer;
class QuilShadeData;
}  // namespace QUtils

namespace InterfaceIDs {
constexpr InterfaceID QueryShadeData = 0xBAD7832AA902ULL;
constexpr InterfaceID NodeMaterial = 0xBAD7832AA903ULL;  // answers the node's material object itself
}  // namespace InterfaceIDs

class QueryShadeDataInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return InterfaceIDs::QueryShadeData; }
    const char* getInterfaceName() const override { return "EXT_QUERY_SHADA_DATA"; }
    virtual void compileShadeData(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                                  const double* times, int count) = 0;
    // The shade data of the motion interval that holds the absolute time t; null before a compile.
    virtual QUtils::QuilShadeData* getShadeDataAtTime(double t) = 0;
};
