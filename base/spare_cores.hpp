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
// The kernel counts over every online core; a process held to a few of them
// (taskset) meets only their share of the others.
unsigned spare_cores(unsigned cap);

// The runnable count in the text of /proc/loadavg ("0.52 0.58 0.59 3/452 12345" gives 3).
std::optional<unsigned> runnable_threads(std::string_view loadavg);

// Cores less runnable threads, never below zero, at most cap. With `online`
// cores in all (more than `cores`), the runnable threads besides the caller's
// count in proportion, rounded down: 4 others over 15 cores are none on 2.
unsigned spare_of(unsigned cores, unsigned runnable, unsigned cap, unsigned online = 0);

}  // namespace base
