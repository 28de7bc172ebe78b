#include "raster/work_pool.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "raster/fatal_signals.h"

namespace tilora {

namespace {

QThreadPool& Pool() {
  static QThreadPool* const pool = [] {
    QThreadPool* p = QThreadPool::globalInstance();
    // Threads are kept rather than ended after 30 idle seconds: a build that pauses for a
    // dialog should not start new ones.
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *pool;
}

}  // namespace

int WorkerCount() {
  return std::max(1, Pool().maxThreadCount());
}

void SetWorkerCount(int n) {
  Pool().setMaxThreadCount(n >= 1 ? n : QThread::idealThreadCount());
}

// Everything shared between the handle and the thread that runs the work goes through this
// mutex (not through the pool's own locking), so the hand-over is visible to the thread
// checkers too.
struct PoolTask::State {
  enum class Phase { Queued, Running, Ended, Withdrawn };
  mutable std::mutex mutex;
  std::condition_variable changed;
  Phase phase = Phase::Queued;
  std::function<void()> work;
  std::exception_ptr failure;
  QRunnable* runnable = nullptr;  // valid while Queued: the pool deletes it after run()

  // Runs the work taken out of the state on the calling thread; marks it ended.
  void Run(std::function<void()> job) {
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex);
      failure = error;
      phase = Phase::Ended;
    }
    changed.notify_all();
  }

  // Under the lock, while Queued: takes the work out of the pool's queue. The runnable
  // cannot have been deleted yet, since a thread that has dequeued it waits in run() for
  // this lock before doing anything.
  void TakeBack() {
    if (Pool().tryTake(runnable)) delete runnable;
    runnable = nullptr;
  }
};

namespace {

// The pool hands a runnable to its thread under a lock of its own, which thread checkers
// cannot see into; this one makes the hand-over of state_ visible to them.
std::mutex gHandOver;

class TaskRunnable : public QRunnable {
 public:
  explicit TaskRunnable(std::shared_ptr<PoolTask::State> state) {
    setAutoDelete(true);
    std::lock_guard lock(gHandOver);
    state_ = std::move(state);
  }
  void run() override {
    // Threads that another user of the pool started have not inherited the hold.
    static thread_local const bool held = [] {
      KeepFatalSignalsOffThisThread();
      return true;
    }();
    (void)held;
    std::shared_ptr<PoolTask::State> state;
    {
      std::lock_guard lock(gHandOver);
      state = state_;
    }
    std::function<void()> job;
    {
      std::lock_guard lock(state->mutex);
      if (state->phase != PoolTask::State::Phase::Queued) return;  // withdrawn meanwhile
      state->phase = PoolTask::State::Phase::Running;
      state->runnable = nullptr;
      job = std::move(state->work);
    }
    state->Run(std::move(job));
  }

 private:
  std::shared_ptr<PoolTask::State> state_;
};

}  // namespace

PoolTask::PoolTask(std::function<void()> work, int priority) : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
  auto* runnable = new TaskRunnable(state_);
  {
    std::lock_guard lock(state_->mutex);
    state_->runnable = runnable;
  }
  // A thread the pool starts now inherits the hold: fatal signals must reach the main
  // thread, whose hold around making a temporary file would otherwise not keep the
  // clean-up from running meanwhile on a worker.
  HoldBackFatalSignals holdBack;
  Pool().start(runnable, priority);
}

PoolTask::~PoolTask() {
  if (!Withdraw()) Wait();
}

bool PoolTask::Withdraw() {
  std::lock_guard lock(state_->mutex);
  if (state_->phase == State::Phase::Queued) {
    state_->TakeBack();
    state_->work = nullptr;
    state_->phase = State::Phase::Withdrawn;
  }
  return state_->phase == State::Phase::Withdrawn;
}

void PoolTask::RunHereOrWait() {
  std::function<void()> job;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->phase == State::Phase::Queued) {
      state_->TakeBack();
      state_->phase = State::Phase::Running;
      job = std::move(state_->work);
    }
  }
  if (job) {
    state_->Run(std::move(job));
    return;
  }
  Wait();
}

bool PoolTask::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [this] {
    return state_->phase == State::Phase::Ended || state_->phase == State::Phase::Withdrawn;
  });
}

void PoolTask::Wait() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [this] {
    return state_->phase == State::Phase::Ended || state_->phase == State::Phase::Withdrawn;
  });
}

std::exception_ptr PoolTask::Failure() const {
  std::lock_guard lock(state_->mutex);
  return state_->failure;
}

void RunParts(int parts, const std::function<void(int part)>& work) {
  if (parts <= 1) {
    if (parts == 1) work(0);
    return;
  }
  std::vector<std::unique_ptr<PoolTask>> tasks;
  tasks.reserve(size_t(parts - 1));
  for (int p = 1; p < parts; ++p) {
    tasks.push_back(std::make_unique<PoolTask>([&work, p] { work(p); }, PoolTask::kNeededNow));
  }
  std::exception_ptr first;
  try {
    work(0);
  } catch (...) {
    first = std::current_exception();
  }
  for (auto& task : tasks) {
    task->RunHereOrWait();
    if (!first) first = task->Failure();
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace tilora
