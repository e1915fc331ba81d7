#include "platform/on_demand_library.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>

#include "base/testing/fresh_process.hpp"

namespace {

// A library this test program never links: zlib.
platform::OnDemandLibrary& zlib() {
  static platform::OnDemandLibrary library("libz.so.1");
  return library;
}

TEST(OnDemandLibrary, OpensOnFirstCallAndResolvesFunctions) {
  // Another test of this program may have opened zlib already.
  base::testing::expect_in_fresh_process([]() -> std::string {
    auto open = [] { return ::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
    if (open()) return "the test program must not link zlib";
    static const platform::OnDemandFunction<const char*()> zlibVersion{zlib(), "zlibVersion"};
    if (open()) return "declaring a function opened the library";
    const char* version = zlibVersion();
    if (!version || version[0] != '1') return "zlibVersion() did not answer";
    if (!zlib().load() || !zlib().error().empty()) return "the library reports an error: " + zlib().error();
    return "";
  });
}

TEST(OnDemandLibrary, FunctionsWithVariableArguments) {
  // zlib's printf into a compressed file, read back through the same library.
  using File = void*;
  static const platform::OnDemandFunction<File(const char*, const char*)> gzopen{zlib(), "gzopen"};
  static const platform::OnDemandFunction<int(File, const char*, ...)> gzprintf{zlib(), "gzprintf"};
  static const platform::OnDemandFunction<int(File, void*, unsigned)> gzread{zlib(), "gzread"};
  static const platform::OnDemandFunction<int(File)> gzclose{zlib(), "gzclose"};
  const std::string path = ::testing::TempDir() + "on_demand_variadic.gz";
  File out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(gzprintf(out, "%s %d %.1f", "seven", 7, 7.5), 11);
  gzclose(out);
  File in = gzopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  char text[32] = {};
  EXPECT_EQ(gzread(in, text, sizeof text - 1), 11);
  gzclose(in);
  EXPECT_STREQ(text, "seven 7 7.5");
  std::remove(path.c_str());
}

TEST(OnDemandLibrary, AMissingLibraryIsRefusedWithTheLoadersReason) {
  platform::OnDemandLibrary missing("libvexa-no-such-library.so.7");
  EXPECT_FALSE(missing.load());
  EXPECT_FALSE(missing.load());  // asked again: the same answer, the reason kept
  EXPECT_NE(missing.error().find("libvexa-no-such-library.so.7"), std::string::npos) << missing.error();
}

TEST(OnDemandLibraryDeathTest, CallingIntoAMissingLibraryStopsWithTheReason) {
  platform::OnDemandLibrary missing("libvexa-no-such-library.so.7");
  const platform::OnDemandFunction<int()> f{missing, "anything"};
  EXPECT_DEATH(f(), "libvexa-no-such-library.so.7: cannot open");
  // The loader's own error state is long gone by a later call; the reason is still told.
  EXPECT_FALSE(missing.load());
  ::dlerror();
  EXPECT_DEATH(f(), "libvexa-no-such-library.so.7: cannot open");
  EXPECT_DEATH(zlib().function("no_such_function"), "libz.so.1: no function no_such_function");
}

}  // namespace
