// The work pool: work handed over runs once, work taken back never runs, and a pass never
// waits behind work that holds every thread.
#include "raster/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tilora {
namespace {

using namespace std::chrono_literals;

// Holds every thread of the pool until Release.
class EveryThreadBusy {
 public:
  // Queues one task per worker. Each task raises waiting_ and then blocks until open_ is set, so
  // the constructor returns only once every worker is held inside one of them.
  EveryThreadBusy() {
    for (int i = 0; i < WorkerCount(); ++i) {
      tasks_.push_back(std::make_unique<PoolTask>([this] {
        std::unique_lock lock(mutex_);
        ++waiting_;
        // Wakes the constructor, which is waiting for the count; tasks that are already blocked
        // only check open_ again.
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
      }));
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ == WorkerCount(); });
  }
  ~EveryThreadBusy() {
    // Release must come before clearing tasks_: destroying a handle whose work has started waits
    // for that work, so clearing first would never return.
    Release();
    tasks_.clear();
  }
  void Release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
  std::vector<std::unique_ptr<PoolTask>> tasks_;
};

class WorkPoolTest : public ::testing::Test {
 protected:
  // Two workers for each test; SetWorkerCount(0) in TearDown goes back to the pool's own choice,
  // which is at least one thread.
  void SetUp() override { SetWorkerCount(2); }
  void TearDown() override { SetWorkerCount(0); }
};

TEST_F(WorkPoolTest, EveryPartRunsOnceAndAFailureReachesTheCaller) {
  for (int parts : {1, 2, 7, 64}) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
    // Part counts of 1, 2, 7 and 64 with two workers: each index from 0 to parts - 1 must run
    // exactly once.
    RunParts(parts, [&](int p) { runs[size_t(p)].fetch_add(1); });
    for (int p = 0; p < parts; ++p) EXPECT_EQ(runs[size_t(p)].load(), 1) << parts << " " << p;
  }
  std::atomic<int> ran{0};
  EXPECT_THROW(RunParts(5,
                        [&](int p) {
                          ran.fetch_add(1);
                          if (p == 3) throw std::runtime_error("part 3");
                        }),
               std::runtime_error);
  // Part 3's exception reaches the caller only after all five parts have run.
  EXPECT_EQ(ran.load(), 5) << "the other parts still ran";
}

TEST_F(WorkPoolTest, APassRunsOnTheCallerWhileEveryThreadIsBusy) {
  EveryThreadBusy busy;
  std::atomic<int> parts{0};
  // Every worker is blocked, so the four parts can only run on the calling thread.
  RunParts(4, [&](int) { parts.fetch_add(1); });  // would never end if it waited for a thread
  EXPECT_EQ(parts.load(), 4);
}

TEST_F(WorkPoolTest, WorkTakenBackNeverRunsAndAHandleWaitsForWorkStarted) {
  auto busy = std::make_unique<EveryThreadBusy>();

  std::atomic<bool> ran{false};
  {
    PoolTask queued([&] { ran = true; });
    // WaitFor gives false when the time runs out while the work is still queued.
    EXPECT_FALSE(queued.WaitFor(20ms)) << "no thread was free to run it";
    EXPECT_TRUE(queued.Withdraw());
    // Once withdrawn, nothing is left to wait for, so even a zero wait succeeds.
    EXPECT_TRUE(queued.WaitFor(0ms));
  }
  // A handle destroyed while its work is queued takes it back too.
  {
    PoolTask dropped([&] { ran = true; });
  }
  // Frees the workers; the two withdrawn tasks must still not have run.
  busy.reset();
  EXPECT_FALSE(ran.load());

  std::atomic<bool> started{false}, ended{false};
  {
    PoolTask slow([&] {
      started = true;
      std::this_thread::sleep_for(50ms);
      ended = true;
    });
    while (!started) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(slow.Withdraw()) << "too late to take it back";
  }
  EXPECT_TRUE(ended.load()) << "the handle waited for the work to end";
}

TEST_F(WorkPoolTest, RunHereOrWaitGivesEachWorkOneRun) {
  std::atomic<int> runs{0};
  std::vector<std::unique_ptr<PoolTask>> tasks;
  for (int i = 0; i < 50; ++i) {
    tasks.push_back(std::make_unique<PoolTask>([&] { runs.fetch_add(1); }));
  }
  // Each task either runs here on the caller or is waited for on the worker that took it; either
  // way it runs once.
  for (auto& t : tasks) t->RunHereOrWait();
  EXPECT_EQ(runs.load(), 50);
  PoolTask failing([] { throw std::runtime_error("broken"); });
  // Wait returns normally even though the work threw; Failure reports the exception afterwards.
  failing.Wait();
  EXPECT_TRUE(failing.Failure());
}

TEST_F(WorkPoolTest, TheWorkerCountCanBeChosen) {
  SetWorkerCount(3);
  EXPECT_EQ(WorkerCount(), 3);
  SetWorkerCount(0);
  // A count of 0 lets the pool choose, which gives at least one thread.
  EXPECT_GE(WorkerCount(), 1);
}

}  // namespace
}  // namespace tilora
