#pragma once
// Shared by the archive tests: scratch folders, fixtures built by python's tarfile and
// GNU tar at test time, and a listing of a tree to compare extractions.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "base/testing/temp_dir.hpp"

namespace archive_test {

class ScratchDir {
 public:
  ScratchDir() { ::chmod(path_.c_str(), 0755); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  base::testing::TempDir dir_{"vexa-archive-test-"};
  std::string path_ = dir_.string();
};

inline int sh(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a python script with tarfile imported and `out` naming the archive to write.
inline int python_tar(const std::string& scratch, const std::string& out, const std::string& body) {
  std::string script = scratch + "/make_fixture.py";
  write_text(script,
             "import tarfile, io, sys, gzip, os\n"
             "out = sys.argv[1]\n"
             "def info(name, data=b'', type=tarfile.REGTYPE, mode=0o644, link='', mtime=1700000000):\n"
             "    t = tarfile.TarInfo(name)\n"
             "    t.type = type; t.mode = mode; t.linkname = link; t.mtime = mtime; t.size = len(data)\n"
             "    return t, (io.BytesIO(data) if data else None)\n" +
                 body);
  // The system's interpreter: version-manager shims cost a second per start.
  const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  return sh(std::string(python) + " '" + script + "' '" + out + "'");
}

// One line per path below `root`: type, permission bits, size, content and link target,
// and the modification time of files and links.
inline std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> out;
  std::function<void(const std::string&)> walk = [&](const std::string& rel) {
    std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (struct dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string r = rel.empty() ? name : rel + "/" + name;
      std::string full = root + "/" + r;
      struct stat st;
      ::lstat(full.c_str(), &st);
      std::ostringstream line;
      line << std::oct << (st.st_mode & 07777) << std::dec << ' ';
      if (S_ISDIR(st.st_mode)) {
        line << "dir";
        out[r] = line.str();
        walk(r);
        continue;
      }
      if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t n = ::readlink(full.c_str(), buf, sizeof buf);
        line << "link " << std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
      } else if (S_ISREG(st.st_mode)) {
        line << "file " << st.st_size << ' ' << std::hash<std::string>{}(read_text(full)) << " mtime "
             << st.st_mtim.tv_sec << " links " << st.st_nlink;
      } else {
        line << "other " << (st.st_mode & S_IFMT);
      }
      out[r] = line.str();
    }
    ::closedir(d);
  };
  walk("");
  return out;
}

// The lines where two listings differ, for readable failures.
inline std::string tree_difference(const std::map<std::string, std::string>& got,
                                   const std::map<std::string, std::string>& want) {
  std::string out;
  for (const auto& [path, line] : want) {
    auto it = got.find(path);
    if (it == got.end()) out += "missing " + path + "\n";
    else if (it->second != line) out += path + ": got " + it->second + ", want " + line + "\n";
  }
  for (const auto& [path, line] : got)
    if (!want.count(path)) out += "extra " + path + "\n";
  return out;
}

}  // namespace archive_test
