// The in-memory record of a .qush spherical-harmonics scene file, through which the exporter
// writes its baked coefficients and the SH renderer reads them back.
//
// File format: binary, little-endian, every field 4 bytes, no padding. A header of ten fields
// (version float32; mode, perNormal, objectSpace, numObjects, bands, subdivs, bounces,
// numChannels, numCoeffs int32) at offsets 0 .. 36, then numObjects object blocks from offset 40:
// object ID and sample count n (int32), then numChannels * n * bands^2 float32 coefficients,
// sample by sample, within a sample coefficient by coefficient in SH order (ShBasis.h), within a
// coefficient channel by channel.
#pragma once

#include <memory>
#include <vector>

#include "framework/plugin/Table.h"

namespace QUtils {

// One object of a scene file: its ID (the node's "nodeID" in whole-scene files, -1 in one-object
// files), its sample count and its coefficients.
struct ShObjectRecord {
    int id = -1;
    int sampleCount = -1;
    const float* coeffs = nullptr;
};

// What the exporter hands over of one baked object, for the scene file and the XML documents.
struct ShExportObject {
    const char* name = "";
    int nodeId = -1;
    int sampleCount = 0;
    const float* occlusion = nullptr;  // sampleCount * numCoeffs floats
    const float* colour = nullptr;     // sampleCount * numCoeffs red-green-blue triples
};

class ShSceneFile {
public:
    // Empty record: version -1.0, the integer fields -1, no objects.
    ShSceneFile();
    // Whole-scene record: objectSpace 0, one object per exported object in order, pointing at its
    // occlusion (mode 1) or colour (mode 3) coefficients, at none for another mode.
    ShSceneFile(float version, int mode, int perNormal, int bands, int subdivs, int bounces, int numChannels,
                int numCoeffs, const ShExportObject* exported, int count);
    // One-object record: one object (-1, sampleCount, coeffs).
    ShSceneFile(float version, int mode, int perNormal, int objectSpace, int bands, int subdivs, int bounces,
                int numChannels, int numCoeffs, const float* coeffs, int sampleCount);
    ShSceneFile(const ShSceneFile&) = delete;
    ShSceneFile& operator=(const ShSceneFile&) = delete;

    // Writes the file at path: 0, or -1 when it could not be written completely (then no file
    // of that name is left behind, and an earlier one is kept). A record whose object has
    // coefficients to write but no array is not written (-1).
    int write(const char* path) const;
    // Reads the file at path into this record; false for a file that cannot be opened, a header
    // that fails isValid, an object without coefficients, or a file shorter than its blocks.
    // Counts are checked against the bytes the file holds before anything is allocated. Objects
    // read before a failure stay. The record owns the coefficients it read; the objects are
    // sorted by ascending ID. Data after the last block is not looked at.
    bool read(const char* path);
    // The header check: version in [1, 100], mode 0 .. 3, bands >= 0, numObjects >= 0,
    // numChannels 1 or 3, numCoeffs = bands^2.
    bool isValid() const;
    // Index of an object with the ID (objects sorted, as after read), or -1.
    int findObject(int id) const;

    float version;
    int mode;
    int perNormal;
    int objectSpace;
    int numObjects;
    int bands;
    int subdivs;
    int bounces;
    int numChannels;
    int numCoeffs;
    Table<ShObjectRecord> objects{1};

private:
    std::vector<std::unique_ptr<float[]>> ownedCoeffs;
};

}  // namespace QUtils
