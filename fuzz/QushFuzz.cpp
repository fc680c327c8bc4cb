// The .qush scene-file reader on arbitrary file contents. What it accepts must be a valid,
// sorted record whose objects findObject finds and whose coefficients can all be read; written
// again and read back, it gives the same record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "gi/sh/ShSceneFile.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::string scratchFile(const char* pattern) {
    char name[64];
    std::snprintf(name, sizeof name, "%s", pattern);
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
}

const std::string& inputFile() {
    static const std::string path = scratchFile("/tmp/fuzz_qush_in_XXXXXX");
    return path;
}

const std::string& outputFile() {
    static const std::string path = scratchFile("/tmp/fuzz_qush_out_XXXXXX");
    return path;
}

size_t coefficientCount(const QUtils::ShSceneFile& record, const QUtils::ShObjectRecord& object) {
    return static_cast<size_t>(object.sampleCount) * record.bands * record.bands * record.numChannels;
}

// Reads every coefficient, so the sanitizers see any that is out of its array.
float touch(const QUtils::ShSceneFile& record) {
    float sum = 0.0f;
    for (int i = 0; i < record.objects.count(); ++i) {
        const QUtils::ShObjectRecord& object = record.objects[i];
        check(object.coeffs != nullptr);
        for (size_t k = 0, n = coefficientCount(record, object); k < n; ++k) sum += object.coeffs[k];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(inputFile().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    QUtils::ShSceneFile record;
    const bool ok = record.read(inputFile().c_str());
    volatile float sink = touch(record);
    (void)sink;
    if (!ok) return 0;

    check(record.isValid());
    check(record.objects.count() == record.numObjects);
    for (int i = 0; i < record.objects.count(); ++i) {
        if (i > 0) check(record.objects[i - 1].id <= record.objects[i].id);
        const int found = record.findObject(record.objects[i].id);
        check(found >= 0 && record.objects[found].id == record.objects[i].id);
    }

    check(record.write(outputFile().c_str()) == 0);
    QUtils::ShSceneFile again;
    check(again.read(outputFile().c_str()));
    check(std::memcmp(&again.version, &record.version, sizeof(float)) == 0);
    check(again.mode == record.mode && again.perNormal == record.perNormal && again.objectSpace == record.objectSpace &&
          again.numObjects == record.numObjects && again.bands == record.bands && again.subdivs == record.subdivs &&
          again.bounces == record.bounces && again.numChannels == record.numChannels &&
          again.numCoeffs == record.numCoeffs && again.objects.count() == record.objects.count());
    for (int i = 0; i < record.objects.count(); ++i) {
        const QUtils::ShObjectRecord& a = again.objects[i];
        const QUtils::ShObjectRecord& b = record.objects[i];
        check(a.id == b.id && a.sampleCount == b.sampleCount);
        // Equal IDs may change places in the sort; their blocks are compared only when unique.
        const bool unique = (i == 0 || record.objects[i - 1].id != b.id) &&
                            (i + 1 == record.objects.count() || record.objects[i + 1].id != b.id);
        if (unique) check(std::memcmp(a.coeffs, b.coeffs, coefficientCount(record, b) * sizeof(float)) == 0);
    }
    return 0;
}
