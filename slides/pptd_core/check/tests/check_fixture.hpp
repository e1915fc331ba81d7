#pragma once
// Builds throw-away packages for the checker tests and prints findings in one
// comparable line each: file|path|id|Code|Severity|message, "-" for none.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pptd_core/check/issue.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd::testing {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

class TempPackage {
 public:
  explicit TempPackage(const std::map<std::string, std::string>& files) {
    fs::create_directories(root_ / "pkg");
    for (const auto& [path, text] : files) write(path, text);
  }
  TempPackage(const TempPackage&) = delete;
  TempPackage& operator=(const TempPackage&) = delete;

  std::string dir() const { return (root_ / "pkg").string(); }
  fs::path root() const { return root_.path(); }
  void write(const std::string& rel, const std::string& text) const {
    fs::path p = root_ / "pkg" / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(root_ / "pkg" / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  base::testing::TempDir root_{"pptd_check_"};
};

inline std::string line_of(const CheckIssue& i) {
  return i.file + "|" + i.path.value_or("-") + "|" + i.element_id.value_or("-") + "|" +
         std::string(issue_code_name(i.code)) + "|" + std::string(severity_word(i.severity)) + "|" +
         (i.fixed ? "fixed|" : "") + i.message;
}

inline std::vector<std::string> lines_of(const std::vector<CheckIssue>& issues) {
  std::vector<std::string> out;
  for (const CheckIssue& i : issues) out.push_back(line_of(i));
  return out;
}

inline const char* kManifest =
    "version: v2\n"
    "size: [960, 540]\n"
    "pages: [pages/p.page]\n";

}  // namespace pptd::testing
