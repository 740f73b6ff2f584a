/*
 * Runs numbered pieces of work on the calling thread and a fixed set of helper threads. run()
 * publishes a batch under the mutex, wakes the helpers, works as lane 0 itself and waits until the
 * last helper has left. Without thread support the same interface is a plain loop.
 */
#include "engine/core/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>


#if TINTO_THREADS
#ifdef __linux__
#include <sched.h>
#endif
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace tinto {

int availableCores() {
#if TINTO_THREADS
  int cores = static_cast<int>(std::thread::hardware_concurrency());
#ifdef __linux__
  // A container or taskset may allow fewer than the machine has.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
#endif
  // hardware_concurrency() may return 0 when the number is unknown.
  return std::max(cores, 1);
#else
  return 1;
#endif
}

#if TINTO_THREADS

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wake, done;
  std::vector<std::thread> threads;
  // The batch being run: pieces are taken by counting up `next`; `busy` counts the helpers still in it.
  const std::function<void(int, int)>* fn = nullptr;
  int count = 0;
  std::atomic<int> next{0};
  std::uint64_t batch = 0;
  int busy = 0;
  bool stopping = false;

  void work(int lane) {
    // Each fetch_add hands out a different index. With count 3 and two lanes, 0, 1 and 2 are run,
    // while 3 and 4 end the two loops.
    for (int piece; (piece = next.fetch_add(1)) < count;) (*fn)(piece, lane);
  }

  void helper(int lane) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex);
    for (;;) {
      // Comparing batch numbers catches a batch published before this helper began to wait, and
      // ignores spurious wake-ups.
      wake.wait(lock, [&] { return stopping || batch != seen; });
      if (stopping) return;
      seen = batch;
      lock.unlock();
      work(lane);
      lock.lock();
      if (--busy == 0) done.notify_one();
    }
  }
};

WorkerPool::WorkerPool(int lanes) : state_(std::make_unique<State>()) {
  // Lane 0 is the caller, so 4 lanes start 3 threads.
  for (int lane = 1; lane < lanes; ++lane) state_->threads.emplace_back([s = state_.get(), lane] { s->helper(lane); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  // The helpers use the State through a raw pointer, so they must end before it is freed.
  for (std::thread& t : state_->threads) t.join();
}

int WorkerPool::lanes() const { return static_cast<int>(state_->threads.size()) + 1; }

void WorkerPool::run(int count, const std::function<void(int, int)>& fn) {
  State& s = *state_;
  if (s.threads.empty() || count <= 1) {
    for (int piece = 0; piece < count; ++piece) fn(piece, 0);
    return;
  }
  {
    std::lock_guard lock(s.mutex);
    s.fn = &fn;
    s.count = count;
    s.next = 0;
    // Counts every helper, even one that will find no piece left, so none can still be reading fn
    // or count when the next batch overwrites them.
    s.busy = static_cast<int>(s.threads.size());
    ++s.batch;
  }
  s.wake.notify_all();
  s.work(0);
  std::unique_lock lock(s.mutex);
  s.done.wait(lock, [&] { return s.busy == 0; });
  s.fn = nullptr;
}

#else

struct WorkerPool::State {};

WorkerPool::WorkerPool(int) : state_(std::make_unique<State>()) {}
WorkerPool::~WorkerPool() = default;
int WorkerPool::lanes() const { return 1; }
void WorkerPool::run(int count, const std::function<void(int, int)>& fn) {
  for (int piece = 0; piece < count; ++piece) fn(piece, 0);
}

#endif

}  // namespace tinto
