#include "vexa-slides/run_main.hpp"

int main(int argc, char** argv) { return pptd::cli::run_main(argc, argv); }
