#include "pptd_core/convert/removed_on_signal.hpp"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "base/file_ops.hpp"

namespace pptd::convert {
namespace {

struct Registry {
  std::mutex mutex;
  std::uint64_t next = 0;
  std::map<std::uint64_t, std::string> folders;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: the waiting thread may use it at exit
  return *r;
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(std::string folder) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  id_ = r.next++;
  r.folders.emplace(id_, std::move(folder));
}

std::unique_ptr<RemovedOnSignal> RemovedOnSignal::make_folder(std::string& pattern) {
  Registry& r = registry();
  // The waiting thread takes this lock before it removes anything: a signal now waits
  // until the new folder is on the list.
  std::lock_guard lock(r.mutex);
  if (!::mkdtemp(pattern.data())) return nullptr;
  const std::uint64_t id = r.next++;
  r.folders.emplace(id, pattern);
  return std::unique_ptr<RemovedOnSignal>(new RemovedOnSignal(Registered{}, id));
}

base::Result<void> make_folders(const std::string& path) {
  Registry& r = registry();
  // Once the waiting thread holds the lock this waits for the process to end.
  std::lock_guard lock(r.mutex);
  return base::makeDirectories(base::FileOps::system(), path);
}

RemovedOnSignal::~RemovedOnSignal() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.folders.erase(id_);
}

void remove_folders_on_signal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  std::thread([set] {
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    Registry& r = registry();
    // Held to the end: no folder is let go, nor a new one taken, meanwhile.
    r.mutex.lock();
    for (const auto& [id, folder] : r.folders) {
      // Another thread may still be writing into it: a few rounds take what it adds.
      std::error_code ec;
      for (int round = 0; round < 3 && std::filesystem::exists(folder, ec); ++round) std::filesystem::remove_all(folder, ec);
    }
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
  }).detach();
}

}  // namespace pptd::convert
