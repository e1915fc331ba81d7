#include "base/spare_cores.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace base {

std::optional<unsigned> runnable_threads(std::string_view loadavg) {
  // The fourth field: runnable/total.
  std::size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    at = loadavg.find(' ', at);
    if (at == std::string_view::npos) return std::nullopt;
    at = loadavg.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return std::nullopt;
  }
  const std::size_t slash = loadavg.find('/', at);
  if (slash == std::string_view::npos || slash == at) return std::nullopt;
  unsigned n = 0;
  const char* first = loadavg.data() + at;
  const char* last = loadavg.data() + slash;
  auto [end, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || end != last) return std::nullopt;
  return n;
}

unsigned spare_of(unsigned cores, unsigned runnable, unsigned cap, unsigned online) {
  if (online > cores && runnable > 1) {
    runnable = 1 + static_cast<unsigned>(std::uint64_t(runnable - 1) * cores / online);
  }
  return std::min(cap, cores > runnable ? cores - runnable : 0u);
}

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned spare_cores(unsigned cap) {
  const unsigned cores = usable_cores();
  std::ifstream in("/proc/loadavg");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return spare_of(cores, runnable_threads(text).value_or(1), cap, online > 0 ? static_cast<unsigned>(online) : 0u);
}

}  // namespace base
