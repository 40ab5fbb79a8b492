/*
 * Hands out task indices from one shared atomic counter. The calling thread and its helpers each
 * take the next index until every index is taken or some task has failed. A thrown exception
 * counts as a failure.
 */
#include "host/task_runner.h"

#include <algorithm>
#include <atomic>

#include "host/helper_threads.h"

namespace lumipack {

bool RunTasks(size_t count, unsigned threads, const std::function<bool(size_t)>& task,
              const std::function<void()>& after_own_task) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&](bool caller) {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= count || failed.load()) return;
      bool ok = false;
      try {
        ok = task(i);
      } catch (...) {
        ok = false;
      }
      if (!ok) failed.store(true);
      if (caller && after_own_task) after_own_task();
    }
  };
  const std::function<void()> helper_job = [&] { work(false); };

  HelperThreads helpers;
  // The caller is one of the threads. For example, threads 8 and count 3 start 2 helpers; count 0
  // starts none; threads 0 is treated as 1.
  const size_t helper_count = std::min<size_t>(std::max(threads, 1u), count) - (count != 0);
  for (size_t i = 0; i < helper_count; ++i) {
    // A helper that cannot start leaves its share to the threads already running.
    if (!helpers.Start(helper_job)) break;
  }
  work(true);
  helpers.JoinAll();
  return !failed.load();
}

}  // namespace lumipack
