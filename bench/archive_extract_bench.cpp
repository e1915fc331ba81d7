// Extracting packed trees against GNU tar's `tar -xzf` of the same archive. Each iteration
// runs both sides, in alternating order, so load and writeback that drift during the run
// fall on both alike; the counters give both medians and their ratio. Trees: 20,000 small
// files (a source tree, and the same shape of random text), 1 GiB in 32 MiB files, chains
// of 200 to 800 nested folders, and 1,600 nested folders with a file at each level. The
// *Process benchmarks time a whole process on each side (this program run again with
// --extract, against tar), start to exit, as a user waits for it. Pin both sides to the
// same CPUs with taskset when the machine is shared (taskset -c 0,1 for two cores).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "archive/extraction.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

constexpr int kSmallFiles = 20000;
constexpr int kLargeFiles = 32;
constexpr std::size_t kLargeFileBytes = 32u << 20;

struct Fixture {
  base::testing::TempDir dir{"vexa-archive-bench-"};
  std::string root = dir.string();
  std::string archive = root + "/tree.tar.gz";
  int files = 0;

  void pack() {
    std::system(("cd '" + root + "/src' && tar -czf '" + archive + "' . && rm -rf '" + root + "/src'").c_str());
  }
  void write(const std::string& rel, std::string_view bytes) {
    std::ofstream(root + "/src/" + rel, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string fresh_destination() {
    std::string out = root + "/out";
    std::system(("rm -rf '" + out + "'").c_str());
    // What the run before left to write back is not charged to the next one.
    if (int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
    return out;
  }
};

// 200 folders of 100 files, 100 to 4,000 bytes each, like a package tree.
Fixture& small_tree() {
  static Fixture f;
  static const bool built = [] {
    f.files = kSmallFiles;
    for (int d = 0; d < kSmallFiles / 100; ++d) {
      std::string dir = f.root + "/src/pkg" + std::to_string(d / 20) + "/lib" + std::to_string(d);
      std::system(("mkdir -p '" + dir + "'").c_str());
      for (int i = 0; i < 100; ++i) {
        std::ofstream out(dir + "/file" + std::to_string(i) + ".js", std::ios::binary);
        out << std::string(static_cast<std::size_t>(100 + (d * 100 + i) * 37 % 3900), static_cast<char>('a' + i % 26));
      }
    }
    f.pack();
    return true;
  }();
  (void)built;
  return f;
}

// The same folders and sizes, each file random words over a few letters, as text is.
Fixture& small_text_tree() {
  static Fixture f;
  static const bool built = [] {
    f.files = kSmallFiles;
    std::uint64_t state = 0x2545f4914f6cdd1dull;
    auto next = [&] {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      return state;
    };
    std::string text;
    for (int d = 0; d < kSmallFiles / 100; ++d) {
      std::string dir = "pkg" + std::to_string(d / 20) + "/lib" + std::to_string(d);
      std::system(("mkdir -p '" + f.root + "/src/" + dir + "'").c_str());
      for (int i = 0; i < 100; ++i) {
        const std::size_t size = static_cast<std::size_t>(100 + (d * 100 + i) * 37 % 3900);
        text.clear();
        while (text.size() < size) {
          const std::uint64_t r = next();
          for (std::uint64_t len = 2 + (r & 7), k = 0; k < len; ++k) text.push_back(static_cast<char>('a' + ((r >> (8 + 4 * k)) % 26)));
          text.push_back((r >> 60) == 0 ? '\n' : ' ');
        }
        text.resize(size);
        f.write(dir + "/file" + std::to_string(i) + ".js", text);
      }
    }
    f.pack();
    return true;
  }();
  (void)built;
  return f;
}

// `depth` folders one inside the other; with `files`, a small file at each level.
Fixture& nested_tree(int depth, bool files) {
  static std::vector<std::unique_ptr<Fixture>> made;
  static std::vector<std::pair<int, bool>> keys;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == std::pair{depth, files}) return *made[i];
  auto f = std::make_unique<Fixture>();
  f->files = files ? 2 * depth : depth;
  std::string rel;
  for (int level = 0; level < depth; ++level) {
    rel += level ? "/d" : "d";
    ::mkdir((f->root + "/src").c_str(), 0755);
    if (::mkdir((f->root + "/src/" + rel).c_str(), 0755) != 0) std::abort();
    if (files) f->write(rel + "/f", "level " + std::to_string(level) + "\n");
  }
  f->pack();
  keys.emplace_back(depth, files);
  made.push_back(std::move(f));
  return *made.back();
}

// Text-like bytes that compress about as well as binaries and libraries do.
Fixture& large_tree() {
  static Fixture f;
  static const bool built = [] {
    f.files = kLargeFiles;
    std::system(("mkdir -p '" + f.root + "/src/data'").c_str());
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    std::string block(1 << 20, '\0');
    for (int i = 0; i < kLargeFiles; ++i) {
      std::ofstream out(f.root + "/src/data/part" + std::to_string(i) + ".bin", std::ios::binary);
      for (std::size_t written = 0; written < kLargeFileBytes; written += block.size()) {
        for (char& c : block) {
          state ^= state << 13, state ^= state >> 7, state ^= state << 17;
          c = static_cast<char>('a' + (state >> 60) + ((state >> 20) & 3));
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    f.pack();
    return true;
  }();
  (void)built;
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* self_path = nullptr;  // this program, run again for a whole-process side

// The reported time is ours; tar's median and the ratio of the medians are counters.
void interleaved(benchmark::State& state, Fixture& f, unsigned workers, bool whole_process = false) {
  std::vector<double> ours, tar;
  bool tar_first = false;
  for (auto _ : state) {
    double our_seconds = 0;
    for (int side = 0; side < 2; ++side) {
      std::string out = f.fresh_destination();
      if ((side == 0) == tar_first) {
        ::mkdir(out.c_str(), 0755);
        std::string cmd = "tar -xzf '" + f.archive + "' -C '" + out + "'";
        auto start = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("tar failed");
        tar.push_back(seconds_since(start));
      } else {
        if (whole_process) {
          std::string cmd = std::string("'") + self_path + "' --extract '" + f.archive + "' '" + out + "' " +
                            std::to_string(workers) + " " + std::to_string(f.files);
          auto start = std::chrono::steady_clock::now();
          if (std::system(cmd.c_str()) != 0) return state.SkipWithError("extraction failed");
          our_seconds = seconds_since(start);
        } else {
          auto start = std::chrono::steady_clock::now();
          auto r = addons::archive::run_extraction(f.archive, out, workers);
          our_seconds = seconds_since(start);
          if (!r.ok()) return state.SkipWithError(r.error().message.c_str());
          if (r->entries < static_cast<std::uint32_t>(f.files)) return state.SkipWithError("entries missing");
        }
        ours.push_back(our_seconds);
      }
    }
    state.SetIterationTime(our_seconds);
    tar_first = !tar_first;
  }
  state.counters["ours_ms"] = median(ours) * 1000;
  state.counters["tar_ms"] = median(tar) * 1000;
  state.counters["speedup"] = median(ours) > 0 ? median(tar) / median(ours) : 0;
}

void BM_SmallFilesVsGnuTar(benchmark::State& state) { interleaved(state, small_tree(), static_cast<unsigned>(state.range(0))); }
BENCHMARK(BM_SmallFilesVsGnuTar)->Arg(2)->Arg(1)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_SmallTextFilesVsGnuTar(benchmark::State& state) { interleaved(state, small_text_tree(), static_cast<unsigned>(state.range(0))); }
BENCHMARK(BM_SmallTextFilesVsGnuTar)->Arg(2)->Arg(1)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_SmallFilesProcessVsGnuTar(benchmark::State& state) { interleaved(state, small_tree(), static_cast<unsigned>(state.range(0)), true); }
BENCHMARK(BM_SmallFilesProcessVsGnuTar)->Arg(2)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_SmallTextFilesProcessVsGnuTar(benchmark::State& state) { interleaved(state, small_text_tree(), static_cast<unsigned>(state.range(0)), true); }
BENCHMARK(BM_SmallTextFilesProcessVsGnuTar)->Arg(2)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_NestedFoldersVsGnuTar(benchmark::State& state) { interleaved(state, nested_tree(static_cast<int>(state.range(0)), false), 2); }
BENCHMARK(BM_NestedFoldersVsGnuTar)->Arg(200)->Arg(400)->Arg(800)->ArgName("depth")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_NestedChainWithFilesVsGnuTar(benchmark::State& state) {
  interleaved(state, nested_tree(static_cast<int>(state.range(0)), true), 2);
}
BENCHMARK(BM_NestedChainWithFilesVsGnuTar)->Arg(1600)->ArgName("depth")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_LargeFilesVsGnuTar(benchmark::State& state) { interleaved(state, large_tree(), static_cast<unsigned>(state.range(0))); }
BENCHMARK(BM_LargeFilesVsGnuTar)->Arg(2)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace

// `--extract ARCHIVE DEST WORKERS ENTRIES` extracts once and exits: the whole-process side.
int main(int argc, char** argv) {
  if (argc == 6 && std::string_view(argv[1]) == "--extract") {
    auto r = addons::archive::run_extraction(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])));
    if (!r.ok()) {
      std::fprintf(stderr, "%s\n", r.error().message.c_str());
      return 1;
    }
    return r->entries >= static_cast<std::uint32_t>(std::atoi(argv[5])) ? 0 : 1;
  }
  self_path = argv[0];
  static char self[4096];
  if (ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1); n > 0) self[n] = '\0', self_path = self;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
