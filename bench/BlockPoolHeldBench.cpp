// What block pools hold once every object is freed while threads that freed them idle: chunks
// (and MiB) a pool of micro-triangle-sized objects and one of two-slot objects keep allocated
// after one thread, then 32, each freed one object in every chunk of its share of 3,000 full
// chunks and idle (the other objects freed by a thread that ended).
//
//   bench_block_pool_held
#include <cstdio>

#include "PoolTestSupport.h"
#include "geometry/displaced/BlockPool.h"

int main() {
    constexpr size_t kChunks = 3000;
    std::printf("%-12s %-12s %12s %10s\n", "object bytes", "idle threads", "chunks held", "MiB");
    for (size_t objectSize : {40u, 32000u}) {
        for (int idlers : {1, 32}) {
            QUtils::BlockPool pool(objectSize, 1);
            const size_t held = pooltest::chunksHeldByIdleThreads(pool, kChunks, idlers);
            std::printf("%-12zu %-12d %12zu %10.2f\n", objectSize, idlers, held,
                        double(held * QUtils::BlockPool::chunkBytes) / (1024.0 * 1024.0));
        }
    }
    return 0;
}
