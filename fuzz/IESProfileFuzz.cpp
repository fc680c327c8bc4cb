// The IES reader on arbitrary file contents, then every evaluation a light makes of what it
// read: candela lookups in each mode, shape points and the GPU profile block.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "qutils/ErrorRecord.h"
#include "lights/point/ies/IESProfile.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// One scratch file per process: the reader takes file names.
const std::string& scratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_ies_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(scratchFile().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    QUtils::IESProfile profile;
    QUtils::ErrorRecord* error = profile.read(scratchFile().c_str());
    if (error) {
        check(error->message[sizeof error->message - 1] == 0 || std::string(error->message).size() < 512);
        QUtils::releaseErrorRecord(error);
        check(!profile.hasCandela());
    }
    const QUtils::Vector directions[] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {0.6f, -0.48f, -0.64f}, {-0.36f, 0.48f, 0.8f}};
    for (const QUtils::Vector& d : directions)
        for (int mode = 0; mode <= 2; ++mode) {
            const float c = profile.getCandela(d, mode, mode == 2);
            check(!(c < 0.0f));
        }
    const QUtils::Vector p = profile.sampleShapePoint(0.3f, 0.7f, 1.0f);
    (void)p;
    QUtils::RTLightRecord record{5, nullptr, 0};
    profile.buildRTProfileBlock(&record, 31);
    check(record.size == 4 * (31 + profile.profileBlockWords()));
    ::operator delete(record.data);
    return 0;
}
