// quil_MtlWrapper: the wrapper materials MtlWrapper and MtlWrapperMaya.
#include "materials/brdfs/wrapper/MtlWrapper.h"
#include "materials/brdfs/wrapper/MtlWrapperMaya.h"

namespace {

using QUtils::MtlWrapper;
using QUtils::MtlWrapperMaya;

// Both descriptors take their list from MtlWrapper::parameters(), so a parameter added there
// appears in both plug-ins.
UserPluginDesc<MtlWrapper> mtlWrapperDesc(2008180400, "MtlWrapper", MtlWrapper::parameters(),
                                          {InterfaceIDs::Material});
// Has its own ID and name, which tell it apart from MtlWrapper despite the shared parameters.
UserPluginDesc<MtlWrapperMaya> mtlWrapperMayaDesc(2009220400, "MtlWrapperMaya", MtlWrapper::parameters(),
                                                  {InterfaceIDs::Material});

}  // namespace

QUIL_LIBRARY("MtlWrapper", "MtlWrapper shaders")
