#include <malloc.h>

#include "vexa-slides/run_main.hpp"

int main(int argc, char** argv) {
  // Every page allocates and frees pixmaps of the same few sizes; keeping freed memory
  // in the heap spares mapping (and faulting in) fresh pages for each one.
  // One heap for all drawing threads, though: a heap per thread would each keep the
  // freed pixmaps of its own pages, several times over the memory a run needs.
  ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
  ::mallopt(M_ARENA_MAX, 1);
  return pptd::cli::run_main(argc, argv);
}
