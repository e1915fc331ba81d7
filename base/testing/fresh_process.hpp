#pragma once
// Test support: a check run in the test program started anew with only the current test,
// for what a process does once (a library opened on first use) and another test of the same
// program may already have done. Header-only so tests link nothing extra.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace base::testing {

// Exits with 0 when `failure` is empty, otherwise prints it and exits with 1.
[[noreturn]] inline void exit_with(const std::string& failure) {
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  std::fflush(nullptr);
  std::_Exit(failure.empty() ? 0 : 1);
}

// `check` returns what went wrong, empty when it holds. GoogleTest's "threadsafe" death-test
// style starts the program again instead of forking this process, which is what makes it new.
template <typename Check>
void expect_in_fresh_process(Check check) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_with(check()), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace base::testing
