// The recording add-on's hot paths: one `call` round trip through the C interface (a
// status while recording), and the action journal from the acting code's side (begin,
// started, finish; the disk never waited for) and from the writer's (lines per second).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "RRCaptureRuntime/action_journal.hpp"
#include "RRDesktopBridge/c_interface.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;

namespace {

void BM_CallStatusWhileRecording(benchmark::State& state) {
  static const base::testing::TempDir root("rr-bench-call-");
  static bool started = [] {
    const std::string configure =
        R"({"command":"configure","recordingsPath":")" + root.string() + "\"}";
    rr_desktop_free(rr_desktop_call(configure.c_str()));
    rr_desktop_free(rr_desktop_call(R"({"command":"start"})"));
    return true;
  }();
  (void)started;
  for (auto _ : state) {
    char* reply = rr_desktop_call(R"({"command":"status"})");
    benchmark::DoNotOptimize(reply);
    rr_desktop_free(reply);
  }
}
BENCHMARK(BM_CallStatusWhileRecording);

struct JournalSession {
  base::testing::TempDir folder{"rr-bench-journal-"};
  std::filesystem::path root = folder.path();
  SessionStore store{root};
  SessionMeta meta = SessionMeta::make(base::Uuid::random().text(), 1, std::nullopt, std::nullopt, "/e");
  JournalSession() { std::filesystem::create_directories(*store.directory(meta.id)); }
};

RecordedAction::Parameters params() {
  return {{"text", RecordedActionValue("hello world, this is typed text")},
          {"point", RecordedActionValue(RecordedActionValue::Object{{"x", RecordedActionValue(12.5)},
                                                                    {"y", RecordedActionValue(40.0)}})}};
}

void BM_JournalCallerSide(benchmark::State& state) {
  JournalSession s;
  RecordingActionJournal journal(1 << 16, 1 << 28, 1 << 16);
  (void)journal.beginSession(s.meta, s.store, RecordFilter::standard(), std::nullopt);
  RecordedActionClient client{"bench", "mcp", std::nullopt, std::nullopt, std::nullopt};
  RecordedActionTarget target;
  target.app = "com.example.editor";
  target.role = "AXTextField";
  target.resolution = "exact";
  const auto p = params();
  std::int64_t i = 0;
  for (auto _ : state) {
    auto t = journal.begin("action-" + std::to_string(i++), client, "type_text", std::nullopt);
    if (t) {
      journal.started(*t, target, p, {});
      journal.finish(*t, {});
    }
  }
  state.SetItemsProcessed(state.iterations() * 3);
  journal.endSession(s.meta.id, true);
}
BENCHMARK(BM_JournalCallerSide);

void BM_JournalWriterThroughput(benchmark::State& state) {
  const int actions = 2000;
  RecordedActionClient client{"bench", "mcp", std::nullopt, std::nullopt, std::nullopt};
  const auto p = params();
  for (auto _ : state) {
    state.PauseTiming();
    JournalSession s;
    RecordingActionJournal journal(1 << 16, 1 << 28, 1 << 16);
    (void)journal.beginSession(s.meta, s.store, RecordFilter::standard(), std::nullopt);
    state.ResumeTiming();
    for (int i = 0; i < actions; ++i) {
      auto t = journal.begin("a" + std::to_string(i), client, "type_text", std::nullopt);
      if (t) {
        journal.started(*t, std::nullopt, p, {});
        journal.finish(*t, {});
      }
    }
    journal.endSession(s.meta.id, false);  // waits for the writer
  }
  state.SetItemsProcessed(state.iterations() * actions * 3);
}
BENCHMARK(BM_JournalWriterThroughput)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
