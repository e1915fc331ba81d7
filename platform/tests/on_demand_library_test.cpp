#include "platform/on_demand_library.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// A library this test program never links: zlib.
platform::OnDemandLibrary& zlib() {
  static platform::OnDemandLibrary library("libz.so.1");
  return library;
}

TEST(OnDemandLibrary, OpensOnFirstCallAndResolvesFunctions) {
  ASSERT_EQ(::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr) << "the test program must not link zlib";
  static const platform::OnDemandFunction<const char*()> zlibVersion{zlib(), "zlibVersion"};
  EXPECT_EQ(::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr) << "declaring a function opens nothing";
  const char* version = zlibVersion();
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version[0], '1');
  EXPECT_TRUE(zlib().load());
  EXPECT_TRUE(zlib().error().empty());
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
