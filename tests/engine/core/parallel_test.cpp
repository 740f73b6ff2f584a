#include "engine/core/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace tinto {
namespace {

// Every piece runs exactly once, on a lane in range, and no two pieces run on one lane at once;
// the pool serves batch after batch, including empty and single-piece ones.
TEST(WorkerPool, RunsEveryPieceOnceOnItsOwnLane) {
  for (int lanes : {1, 4}) {
    WorkerPool pool(lanes);
    ASSERT_GE(pool.lanes(), 1);
    for (int count : {0, 1, 7, 300}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      std::vector<std::atomic<int>> inLane(static_cast<std::size_t>(pool.lanes()));
      std::atomic<bool> overlapped{false}, outOfRange{false};
      pool.run(count, [&](int piece, int lane) {
        if (lane < 0 || lane >= pool.lanes()) {
          outOfRange = true;
          return;
        }
        if (inLane[static_cast<std::size_t>(lane)].fetch_add(1) != 0) overlapped = true;
        runs[static_cast<std::size_t>(piece)].fetch_add(1);
        inLane[static_cast<std::size_t>(lane)].fetch_sub(1);
      });
      EXPECT_FALSE(outOfRange);
      EXPECT_FALSE(overlapped);
      for (int i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "piece " << i << " of " << count;
    }
  }
}

}  // namespace
}  // namespace tinto
