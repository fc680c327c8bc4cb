// The work-sharing loop that builds an importance table's rows: each worker claims whole rows
// and presamples them through its own per-thread texture context.
#pragma once

#include "framework/plugin/MultiThreadedFor.h"

namespace QUtils {

class BmpTree;

class BuildLoop : public MultiThreadedFor {
public:
    explicit BuildLoop(BmpTree& table) : table(table) {}

protected:
    void body(int index, int* result, int worker, int extra) override;

private:
    BmpTree& table;
};

}  // namespace QUtils
