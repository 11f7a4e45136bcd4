#pragma once
// Cost tests that compare two sizes of one piece of work in one run: the processor time this
// thread spent, which a busy machine does not add to (time spent waiting for a core is not
// counted), the best of a few tries.

#include <time.h>

#include <algorithm>

namespace zv::test {

inline double thread_cpu_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The least processor time `work` took in `tries` runs.
template <typename Work>
double best_cpu_seconds(Work work, int tries = 3) {
  double best = 1e30;
  for (int k = 0; k < tries; ++k) {
    const double start = thread_cpu_seconds();
    work();
    best = std::min(best, thread_cpu_seconds() - start);
  }
  return best;
}

}  // namespace zv::test
