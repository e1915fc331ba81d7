#include "vexa-slides/run_main.hpp"

// The program runs on a thread-caching allocator (see CMakeLists.txt): slides convert
// on several threads without queueing on one heap, and the pixmaps drawing threads free
// go back to the pool the next page takes from.
int main(int argc, char** argv) { return pptd::cli::run_main(argc, argv); }
