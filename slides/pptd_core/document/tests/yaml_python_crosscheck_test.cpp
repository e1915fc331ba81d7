// Our reading of every YAML fixture must agree with an independent reader:
// python3's yaml module, with its resolver swapped for the YAML 1.2 core schema.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pptd_core/document/yaml_reader.hpp"

namespace pptd {
namespace {

namespace fs = std::filesystem;

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string canon(const YamlValue& v) {
  switch (v.kind()) {
    case YamlValue::Kind::Null: return "~";
    case YamlValue::Kind::Bool: return v.as_bool() ? "b:true" : "b:false";
    case YamlValue::Kind::Number: {
      const YamlNumber& n = v.as_number();
      if (n.rep == YamlNumber::Rep::Unsigned) return "u:" + std::to_string(n.u);
      if (n.rep == YamlNumber::Rep::Signed) return "i:" + std::to_string(n.i);
      if (std::isnan(n.f)) return "f:nan";
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", n.f);
      return std::string("f:") + buf;
    }
    case YamlValue::Kind::String: return "s:" + hex(v.as_string());
    case YamlValue::Kind::Sequence: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.items().size(); ++i) out += (i ? "," : "") + canon(v.items()[i]);
      return out + "]";
    }
    case YamlValue::Kind::Mapping: {
      std::string out = "{";
      for (std::size_t i = 0; i < v.pairs().size(); ++i) {
        out += (i ? "," : "") + canon(v.pairs()[i].key) + ":" + canon(v.pairs()[i].value);
      }
      return out + "}";
    }
    case YamlValue::Kind::Tagged: return "!<" + v.tag() + ">(" + canon(v.tagged_value()) + ")";
  }
  return "";
}

// One python run for all files: one output line per file.
std::vector<std::string> python_canon(const std::vector<fs::path>& files) {
  std::string cmd = std::string(PYTHON3) + " " + VEXA_TEST_DIR + "/yaml_canon.py";
  for (const fs::path& f : files) cmd += " '" + f.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<fs::path> fixtures() {
  std::vector<fs::path> files;
  for (const char* root : {"/slides/pptd_core/document/tests/yaml", "/testdata/pptd",
                           "/slides/pptd_core/check/tests/repair"}) {
    fs::path dir = fs::path(VEXA_SOURCE_DIR).concat(root);
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".yaml" || ext == ".page" || ext == ".pptd")) {
        files.push_back(e.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PptdYamlCrossCheck, EveryFixtureReadsAsPythonReadsIt) {
  std::vector<fs::path> files = fixtures();
  ASSERT_GE(files.size(), 10u);
  std::vector<std::string> python = python_canon(files);
  ASSERT_EQ(python.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path& f = files[i];
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto ours = parse_yaml(ss.str());
    const std::string& theirs = python[i];
    if (theirs.rfind("ERROR", 0) == 0) {
      EXPECT_FALSE(ours.ok()) << f << " python: " << theirs;
    } else {
      ASSERT_TRUE(ours.ok()) << f << ": " << ours.error();
      EXPECT_EQ(canon(*ours), theirs) << f;
    }
  }
}

}  // namespace
}  // namespace pptd
