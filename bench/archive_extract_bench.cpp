// Extracting a packed tree of 20,000 small files: our extraction with one and with two
// file workers against GNU tar's `tar -xzf` of the same archive, in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "archive/extraction.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

constexpr int kFiles = 20000;

struct Fixture {
  base::testing::TempDir dir{"vexa-archive-bench-"};
  std::string root = dir.string();
  std::string archive;
  Fixture() {
    std::string src = root + "/src";
    // 200 folders of 100 files, 100 to 4,000 bytes each, like a package tree.
    for (int d = 0; d < kFiles / 100; ++d) {
      std::string dir = src + "/pkg" + std::to_string(d / 20) + "/lib" + std::to_string(d);
      std::system(("mkdir -p '" + dir + "'").c_str());
      for (int f = 0; f < 100; ++f) {
        std::ofstream out(dir + "/file" + std::to_string(f) + ".js", std::ios::binary);
        out << std::string(static_cast<std::size_t>(100 + (d * 100 + f) * 37 % 3900), static_cast<char>('a' + f % 26));
      }
    }
    archive = root + "/tree.tar.gz";
    std::system(("cd '" + src + "' && tar -czf '" + archive + "' .").c_str());
  }
  std::string fresh_destination() {
    std::string out = root + "/out";
    std::system(("rm -rf '" + out + "'").c_str());
    return out;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ExtractTarGz(benchmark::State& state) {
  auto& f = fixture();
  const unsigned workers = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::string out = f.fresh_destination();
    state.ResumeTiming();
    auto r = addons::archive::run_extraction(f.archive, out, workers);
    if (!r.ok()) {
      state.SkipWithError(r.error().message.c_str());
      return;
    }
    if (r->entries < kFiles) state.SkipWithError("entries missing");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ExtractTarGz)->Arg(1)->Arg(2)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_GnuTarXzf(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    std::string out = f.fresh_destination();
    ::mkdir(out.c_str(), 0755);
    std::string cmd = "tar -xzf '" + f.archive + "' -C '" + out + "'";
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("tar failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_GnuTarXzf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
