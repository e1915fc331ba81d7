#pragma once
// The PPTX decks the corpus tests read: those the repository carries, those of the
// shared corpus when it sits beside the checkout, and those in VEXA_PPTX_CORPUS.

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace pptd::testing {

inline std::vector<std::filesystem::path> corpus_decks() {
  namespace fs = std::filesystem;
  std::vector<fs::path> dirs{fs::path(VEXA_SOURCE_DIR) / "testdata/pptx",
                             fs::path(VEXA_SOURCE_DIR) / "../shared/corpus/pptx"};
  if (const char* env = std::getenv("VEXA_PPTX_CORPUS")) dirs.emplace_back(env);
  std::vector<fs::path> out;
  for (const fs::path& d : dirs) {
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d)) {
      if (e.path().extension() == ".pptx") out.push_back(e.path());
    }
  }
  return out;
}

}  // namespace pptd::testing
