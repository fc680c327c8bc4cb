// The ranking tree against a scan of the keys: random changes in batches of a few and of many,
// at sizes that fill the tree's levels and that leave its last group part empty.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geometry/nurbs/trims/BestIndexTree.h"
#include "geometry/nurbs/trims/EarKey.h"

namespace {

using QUtils::BestIndexTree;
using QUtils::ear::EarKey;
using QUtils::ear::Standing;

// The index of the least key, or -1 where none takes part.
int bestByScan(const std::vector<EarKey>& keys) {
    EarKey least;
    for (const EarKey& key : keys)
        if (key < least) least = key;
    return least.index();
}

// Few ranks and standings, so that keys often tie but for their index.
EarKey randomKey(std::mt19937& rng, int index) {
    const double rank = double(std::uniform_int_distribution<int>(-3, 3)(rng));
    const Standing standing = Standing(std::uniform_int_distribution<int>(0, 3)(rng));
    return EarKey(rank, index, standing, rng() % 4 == 0);
}

TEST(BestIndexTree, BestIsTheLeastKeyAfterEachBatchOfChanges) {
    for (int count : {1, 2, 3, 4, 5, 16, 17, 63, 64, 65, 1000}) {
        SCOPED_TRACE(count);
        std::mt19937 rng(count);
        std::vector<EarKey> keys(count);
        for (int i = 0; i < count; ++i)
            if (rng() % 2) keys[i] = randomKey(rng, i);
        BestIndexTree<EarKey, EarKey::BranchlessLess> tree(count);
        for (const EarKey& key : keys)
            if (key.index() >= 0) tree.update(key);
        ASSERT_EQ(tree.best(), bestByScan(keys));
        for (int batch = 0; batch < 200; ++batch) {
            // Batches longer than the changes the tree holds back, and changes to one index twice.
            const int changes = batch % 5 == 0 ? 40 : 1 + batch % 4;
            for (int c = 0; c < changes; ++c) {
                const int i = int(rng() % unsigned(count));
                if (rng() % 3 == 0) {
                    keys[i] = EarKey{};
                    tree.remove(i);
                } else {
                    keys[i] = randomKey(rng, i);
                    tree.update(keys[i]);
                }
                ASSERT_TRUE(tree.key(i) == keys[i]);
            }
            ASSERT_EQ(tree.best(), bestByScan(keys));
        }
        tree.reset(count);
        EXPECT_EQ(tree.best(), -1);
        tree.update(EarKey(1.0, count - 1, Standing::Sliver, false));
        EXPECT_EQ(tree.best(), count - 1);
    }
}

}  // namespace
