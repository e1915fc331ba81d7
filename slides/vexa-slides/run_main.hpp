#pragma once
// The whole slides program: logger, arguments, one command, exit status.

namespace pptd::cli {

int run_main(int argc, char** argv);

}  // namespace pptd::cli
