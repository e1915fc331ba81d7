#pragma once
// Folders a run must not leave behind when SIGINT or SIGTERM ends it: a
// conversion's staging folder, a screenshot run's temporary package.

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.hpp"

namespace pptd::convert {

// While it lives, its folder is removed, with everything in it, should the
// process be ended by SIGINT or SIGTERM (once remove_folders_on_signal runs).
class RemovedOnSignal {
 public:
  explicit RemovedOnSignal(std::string folder);
  // Makes a new folder from the mkdtemp pattern (its X's replaced in place) and
  // registers it in one step, so that no signal falls between the two; none, with
  // errno set, when the folder cannot be made.
  static std::unique_ptr<RemovedOnSignal> make_folder(std::string& pattern);
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  struct Registered {};
  RemovedOnSignal(Registered, std::uint64_t id) : id_(id) {}
  std::uint64_t id_;
};

// Makes a folder and its parents, but never while a signal's removal is under
// way: a folder made behind it, or a parent of one, would outlive the process.
// Whatever makes folders in or above a registered one makes them here.
base::Result<void> make_folders(const std::string& path);

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it
// starts later, and starts a thread that waits for them: on one, it removes the
// registered folders and ends the process by that signal, as the signal alone
// would have. For a program's main, before it starts any other thread.
void remove_folders_on_signal();

}  // namespace pptd::convert
