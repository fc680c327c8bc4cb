#include "gi/engine/GISampleTables.h"

#include <atomic>
#include <memory>

#include "gi/engine/GIRandom.h"
#include "platform/os/CriticalSection.h"

namespace QUtils {

namespace {

uint16_t table[GISampleTables::baseTwoSize];
// Set with release once the table is complete: a reader that sees it set sees the table.
std::atomic<bool> built{false};
os::CriticalSection buildLock(2000);

// 16 levels of base-2 digits. At each level every entry k splits into entries k and k + b,
// whose new lowest digits come from the digit permutation q, which one draw per entry may
// swap; q carries over from entry to entry and level to level. The result is inverted.
void fill() {
    std::unique_ptr<uint16_t[]> current(new uint16_t[GISampleTables::baseTwoSize]());
    std::unique_ptr<uint16_t[]> next(new uint16_t[GISampleTables::baseTwoSize]());
    uint16_t q[2] = {0, 1};
    uint64_t state = 1;
    for (int b = 1; b < GISampleTables::baseTwoSize; b *= 2) {
        for (int k = 0; k < b; ++k) {
            state = GIRandom::lcgStep(state);
            int j = int(GIRandom::unitFloat(state) * 2.0f);
            if (j > 1) j = 1;
            const uint16_t swapped = q[0];
            q[0] = q[j];
            q[j] = swapped;
            for (int l = 0; l < 2; ++l) next[k + l * b] = uint16_t(q[l] + 2 * current[k]);
        }
        current.swap(next);
    }
    for (int k = 0; k < GISampleTables::baseTwoSize; ++k) table[current[k]] = uint16_t(k);
}

}  // namespace

void GISampleTables::build() {
    if (built.load(std::memory_order_acquire)) return;
    os::SectionGuard guard(buildLock);
    if (built.load(std::memory_order_relaxed)) return;
    fill();
    built.store(true, std::memory_order_release);
}

bool GISampleTables::isBuilt() { return built.load(std::memory_order_acquire); }

const uint16_t* GISampleTables::baseTwo() { return table; }

double GISampleTables::value(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t k = b + 256u * a + 1024u * c + 239u * (b >> 16) * c;
    const uint32_t v = uint32_t(table[k & 0xFFFF]) * 65536u + table[k >> 16];
    return v / 4294967296.0;
}

}  // namespace QUtils
