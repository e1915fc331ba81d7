#pragma once
// Worker threads pay off only when a core would otherwise stand idle: on a machine
// already busy they add switching and memory traffic and finish no sooner.

#include <optional>
#include <string_view>

namespace base {

// The cores this process may run on (its affinity: `taskset -c 0,1` gives 2), at least 1.
unsigned usable_cores();

// How many threads besides the caller's would find an idle core right now: the
// usable cores less the threads the kernel counts as runnable (the caller's among
// them), at most `cap`. Without that count, every core but the caller's is spare.
unsigned spare_cores(unsigned cap);

// The runnable count in the text of /proc/loadavg ("0.52 0.58 0.59 3/452 12345" gives 3).
std::optional<unsigned> runnable_threads(std::string_view loadavg);

// Cores less runnable threads, never below zero, at most cap.
unsigned spare_of(unsigned cores, unsigned runnable, unsigned cap);

}  // namespace base
