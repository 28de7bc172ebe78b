#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace tilora {

// The process's worker threads: Qt's global thread pool, which the resampler's passes, the
// decodes that run ahead of the builder and the save dialog's preview loads share. Its
// threads are made once and kept for the life of the process, never one per pass or
// picture.

// How many threads the pool runs at most: one per core unless SetWorkerCount chose.
int WorkerCount();
// n >= 1 threads at most (tilora-cli --jobs); 0 or less restores one per core.
void SetWorkerCount(int n);

// One piece of work handed to the pool. Destroying the handle takes the work back when no
// thread has started it and otherwise waits for it to end: no work outlives its handle.
class PoolTask {
 public:
  // Work of a higher priority is started first: a resampler pass that the builder waits
  // for goes before pictures decoded ahead.
  static constexpr int kAhead = 0;
  static constexpr int kNeededNow = 1;

  explicit PoolTask(std::function<void()> work, int priority = kAhead);
  ~PoolTask();
  PoolTask(const PoolTask&) = delete;
  PoolTask& operator=(const PoolTask&) = delete;

  // Takes the work back if no thread has started it. True when it will never run.
  bool Withdraw();
  // Runs the work on the caller's thread if no thread has started it, else waits for it.
  void RunHereOrWait();
  // Waits at most timeout for the work to end (or to be withdrawn); true once it has.
  bool WaitFor(std::chrono::milliseconds timeout);
  void Wait();
  // What the work threw, once it has ended; null when it returned.
  std::exception_ptr Failure() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Runs work(part) for part = 0 .. parts - 1 and returns when all have ended: part 0 on the
// caller's thread, the others on the pool, but any that no thread has started by the time
// the caller is free run on the caller's thread too. So a pass never waits behind other
// work that holds every thread. The first exception of a part is rethrown.
void RunParts(int parts, const std::function<void(int part)>& work);

}  // namespace tilora
