#include "platform/desktop/property_list.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/testing/temp_dir.hpp"

using namespace platform::desktop;
namespace fs = std::filesystem;

namespace {

// Writes one property list per format with the platform's own writer (python's plistlib).
void writeLists(const fs::path& dir) {
  std::string script =
      "import plistlib,sys,datetime\n"
      "d={'CFBundleIdentifier':'org.CEF.Helper <&>','CFBundleExecutable':'Helper','Count':-7,'Ratio':0.5,"
      "'On':True,'Name':'caf\\u00e9 \\U0001F600','List':[1,'two',{'k':False}],'Blob':b'\\x00\\x01'}\n"
      "open(sys.argv[1]+'/x.plist','wb').write(plistlib.dumps(d,fmt=plistlib.FMT_XML))\n"
      "open(sys.argv[1]+'/b.plist','wb').write(plistlib.dumps(d,fmt=plistlib.FMT_BINARY))\n";
  std::ofstream(dir / "make.py") << script;
  // The distribution's interpreter starts fast; a shim on PATH may not.
  std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::string cmd = python + " " + (dir / "make.py").string() + " " + dir.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace

TEST(PlatformPropertyList, ReadsXmlAndBinaryForms) {
  const base::testing::TempDir dir("vexa-plist-");
  writeLists(dir.path());
  for (const char* name : {"x.plist", "b.plist"}) {
    auto v = readPropertyListFile((dir / name).string());
    ASSERT_TRUE(v.ok()) << name << ": " << v.error();
    auto* d = v->get<PlistDict>();
    ASSERT_TRUE(d);
    EXPECT_EQ(*d->at("CFBundleIdentifier").get<std::string>(), "org.CEF.Helper <&>") << name;
    EXPECT_EQ(*d->at("Count").get<int64_t>(), -7) << name;
    EXPECT_EQ(*d->at("Ratio").get<double>(), 0.5) << name;
    EXPECT_EQ(*d->at("On").get<bool>(), true) << name;
    EXPECT_EQ(*d->at("Name").get<std::string>(), "caf\u00e9 \U0001F600") << name;
    auto* list = d->at("List").get<PlistArray>();
    ASSERT_TRUE(list && list->size() == 3u);
    EXPECT_EQ(*(*list)[1].get<std::string>(), "two");
    EXPECT_EQ(*(*list)[2].get<PlistDict>()->at("k").get<bool>(), false);
  }
}

TEST(PlatformPropertyList, RefusesDamagedInput) {
  const base::testing::TempDir dir("vexa-plist-");
  writeLists(dir.path());
  std::ifstream in(dir / "b.plist", std::ios::binary);
  std::string binary((std::istreambuf_iterator<char>(in)), {});
  for (std::size_t cut : {std::size_t{8}, std::size_t{20}, binary.size() - 1}) {
    EXPECT_FALSE(parsePropertyList(binary.substr(0, cut)).ok()) << cut;
  }
  std::string bad = binary;
  bad[bad.size() - 32 + 6] = 9;  // offset size out of range
  EXPECT_FALSE(parsePropertyList(bad).ok());
  EXPECT_FALSE(parsePropertyList("<plist><dict><key>a</key></dict></plist>").ok());
  EXPECT_FALSE(parsePropertyList("<plist><string>&bogus;</string></plist>").ok());
  EXPECT_FALSE(parsePropertyList("not a plist").ok());
  EXPECT_TRUE(parsePropertyList("<?xml version=\"1.0\"?><!-- c --><plist version=\"1.0\"><dict/></plist>").ok());
}
