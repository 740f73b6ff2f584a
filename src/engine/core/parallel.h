// A small pool of threads for work that splits into independent pieces (the rows of a frame).
// run(count, fn) calls fn(piece, lane) once for every piece in [0, count), spread over the pool's
// lanes, and returns when all are done; lane is in [0, lanes()), and no two calls at the same time
// share a lane, so each lane may keep scratch memory of its own. The calling thread works too. With
// one lane, or where the platform has no threads, the pieces run in order on the calling thread.
// Nothing else is shared, so the pieces must not touch each other's data: the result is then the
// same whatever the number of lanes.
#pragma once

#include <functional>
#include <memory>

// Whether the engine may start threads: not in a browser page without cross-origin isolation.
#ifndef TINTO_THREADS
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define TINTO_THREADS 0
#else
#define TINTO_THREADS 1
#endif
#endif

namespace tinto {

class WorkerPool {
 public:
  /// A pool of `lanes` (at least 1; 1 where the platform has no threads).
  explicit WorkerPool(int lanes = 1);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int lanes() const;
  void run(int count, const std::function<void(int piece, int lane)>& fn);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The cores this process may run on (at least 1; 1 without threads).
int availableCores();

}  // namespace tinto
