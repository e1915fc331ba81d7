#include "pptd_core/convert/removed_on_signal.hpp"
#include "vexa-slides/run_main.hpp"

#ifdef VEXA_SLIDES_TCMALLOC
#include <gperftools/malloc_extension.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// Memory the allocator takes from the system, marked for transparent huge pages: a
// run first-touches tens of megabytes (slide trees, pixmaps), and a fault per 2 MiB
// instead of per 4 KiB is a tenth of the page faults and a good part of the system
// time. Where the system keeps huge pages off, the advice does nothing.
class HugePageSystemMemory final : public SysAllocator {
 public:
  explicit HugePageSystemMemory(SysAllocator* system) : system_(system) {}

  // Whole huge pages only: a huge page is made at a fault only where its aligned
  // 2 MiB lie inside memory already marked.
  void* Alloc(size_t size, size_t* actual_size, size_t alignment) override {
    constexpr size_t kHuge = size_t(2) << 20;
    if (size > SIZE_MAX - kHuge) return nullptr;
    const size_t whole = (size + kHuge - 1) & ~(kHuge - 1);
    size_t got = 0;
    void* p = system_->Alloc(whole, &got, alignment > kHuge ? alignment : kHuge);
    if (!p) return nullptr;
    ::madvise(p, got, MADV_HUGEPAGE);
    if (actual_size) *actual_size = got;
    return p;
  }

 private:
  SysAllocator* system_;
};

void use_huge_pages() {
  MallocExtension* extension = MallocExtension::instance();
  SysAllocator* system = extension->GetSystemAllocator();
  if (!system) return;
  // Lives as long as the process: the allocator calls it until the very end.
  alignas(HugePageSystemMemory) static unsigned char storage[sizeof(HugePageSystemMemory)];
  extension->SetSystemAllocator(new (storage) HugePageSystemMemory(system));
}

}  // namespace
#endif

// The program runs on a thread-caching allocator (see CMakeLists.txt): slides convert
// on several threads without queueing on one heap, and the pixmaps drawing threads free
// go back to the pool the next page takes from.
int main(int argc, char** argv) {
#ifdef VEXA_SLIDES_TCMALLOC
  use_huge_pages();
#endif
  // Before any other thread: a run ended by Ctrl-C or a kill leaves no staging folder.
  pptd::convert::remove_folders_on_signal();
  return pptd::cli::run_main(argc, argv);
}
