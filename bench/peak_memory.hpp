#pragma once
// The memory counter of the benchmarks: this process's peak resident set so far.

#include <sys/resource.h>

inline double peak_rss_mib() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}
