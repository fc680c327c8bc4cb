// The XML documents rooted "QuilSphericalHarmonics" in which the exporter writes its baked SH
// coefficients for tools outside the renderer, one per exporter mode:
//   A  all objects, occlusion        (mode 1)    writeShXmlAllObjectsOcclusion
//   B  one object, occlusion         (mode 0)    writeShXmlOneObjectOcclusion
//   C  one object, interreflected    (mode 2)    writeShXmlOneObjectInterreflected
//   D  all objects, interreflected   (mode 3)    writeShXmlAllObjectsInterreflected
// Each writes fileName + ".xml" and returns 0, or -1 when the file could not be written
// completely (no file is then left under that name). Numbers are written in the "C" locale
// whatever the process locale; names are escaped for XML.
#pragma once

#include "gi/sh/ShSceneFile.h"

namespace QUtils {

struct ShXmlExportData {
    const char* fileName = "";   // path without the ".xml"
    int perNormal = 0;           // sample elements "normal" rather than "vertex"
    int objectSpace = 0;
    int bandOrder = 0;           // bands - 1
    int subdivs = 0;
    int bounces = 0;
    int numCoeffs = 0;           // bands^2
    const char* nodeName = "";
    // The one-object documents: the sample count and the coefficients, one channel (B) or
    // red-green-blue triples (C), sampleCount * numCoeffs entries.
    int sampleCount = 0;
    const float* coeffs = nullptr;
    // The all-objects documents: the exported objects in table order.
    const ShExportObject* objects = nullptr;
    int numObjects = 0;
};

int writeShXmlAllObjectsOcclusion(const ShXmlExportData& data);
int writeShXmlOneObjectOcclusion(const ShXmlExportData& data);
int writeShXmlOneObjectInterreflected(const ShXmlExportData& data);
int writeShXmlAllObjectsInterreflected(const ShXmlExportData& data);

}  // namespace QUtils
