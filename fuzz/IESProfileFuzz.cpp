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

// The reader takes file names: the input goes to a scratch file that lives only while it is
// read.
QUtils::ErrorRecord* readThroughScratchFile(QUtils::IESProfile& profile, const uint8_t* data, size_t size,
                                            bool& written) {
    char name[] = "/tmp/fuzz_ies_XXXXXX";
    const int fd = mkstemp(name);
    written = false;
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(name);
        return nullptr;
    }
    written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    QUtils::ErrorRecord* error = written ? profile.read(name) : nullptr;
    unlink(name);
    return error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QUtils::IESProfile profile;
    bool written = false;
    QUtils::ErrorRecord* error = readThroughScratchFile(profile, data, size, written);
    if (!written) return 0;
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
