#include "platform/textrecognition/text_recognizer.hpp"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform::textrecognition {
namespace {

// Tags in the platform's order, with the model that serves each.
struct Model {
  std::string_view tag;
  std::string_view traineddata;
};
constexpr Model kModels[] = {
    {"en-US", "eng"}, {"fr-FR", "fra"},     {"it-IT", "ita"},     {"de-DE", "deu"}, {"es-ES", "spa"},
    {"pt-BR", "por"}, {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}, {"ko-KR", "kor"}, {"ja-JP", "jpn"},
    {"ru-RU", "rus"}, {"uk-UA", "ukr"},     {"th-TH", "tha"},     {"vi-VT", "vie"}, {"ar-SA", "ara"},
};

std::string dataPath() {
  if (const char* p = std::getenv("TESSDATA_PREFIX"); p && *p) return p;
  for (const char* dir : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata"})
    if (std::filesystem::is_directory(dir)) return dir;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

bool installed(const std::string& dir, std::string_view model) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(dir) / (std::string(model) + ".traineddata"), ec);
}

std::string_view modelFor(std::string_view tag) {
  for (const auto& m : kModels)
    if (m.tag == tag) return m.traineddata;
  return {};
}

// Decodes one UTF-8 code point at i (advancing i); U+FFFD on malformed bytes.
char32_t decode(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t c = b & (0x3F >> n);
  for (int k = 0; k < n && i < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return n ? c : 0xFFFD;
}

bool isCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x2FA1F);
}

// The line recogniser separates ideographs with blanks; the platform's lines do not.
std::string tidyLine(std::string_view raw) {
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == ' ' || raw.back() == '\r')) raw.remove_suffix(1);
  while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
  std::string out;
  std::size_t i = 0;
  char32_t prev = 0;
  while (i < raw.size()) {
    std::size_t start = i;
    char32_t c = decode(raw, i);
    if (c == ' ' && isCjk(prev)) {
      std::size_t j = i;
      while (j < raw.size() && raw[j] == ' ') ++j;
      std::size_t k = j;
      if (k < raw.size() && isCjk(decode(raw, k))) {
        i = j;
        continue;
      }
    }
    out.append(raw.substr(start, i - start));
    prev = c;
  }
  return out;
}

// The recogniser's OpenMP teams spin on a busy machine and make one recognition many
// times slower; recognitions run side by side on the host's threads instead, each on one
// thread (no active parallel level).
void oneThreadPerRecognition() {
  using SetLevels = void (*)(int);
  static SetLevels set = [] {
    void* gomp = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
    void* sym = dlsym(gomp ? gomp : RTLD_DEFAULT, "omp_set_max_active_levels");
    return reinterpret_cast<SetLevels>(sym);
  }();
  if (set) set(0);
}

struct PixDeleter {
  void operator()(Pix* p) const { pixDestroy(&p); }
};

}  // namespace

std::vector<std::string> supportedLanguages() {
  const std::string dir = dataPath();
  std::vector<std::string> out;
  for (const auto& m : kModels)
    if (installed(dir, m.traineddata)) out.emplace_back(m.tag);
  return out;
}

base::Result<std::vector<Observation>> recognize(std::span<const std::uint8_t> image,
                                                 const RecognitionRequest& request) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
  oneThreadPerRecognition();

  std::string languages;
  for (const auto& tag : request.languages) {
    auto model = modelFor(tag);
    if (model.empty()) return base::fail("The recognition language " + tag + " is not supported.");
    if (!languages.empty()) languages += '+';
    languages += model;
  }
  if (languages.empty()) return base::fail("No recognition language was given.");

  std::unique_ptr<Pix, PixDeleter> pix(pixReadMem(image.data(), image.size()));
  if (!pix) return base::fail("The image data could not be decoded.");

  tesseract::TessBaseAPI api;
  std::vector<std::string> names{"debug_file"}, values{"/dev/null"};
  if (!request.usesLanguageCorrection) {
    // Without the dictionaries the recogniser reports what it sees, uncorrected.
    names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
    values.insert(values.end(), {"0", "0"});
  }
  if (api.Init(dataPath().c_str(), languages.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0)
    return base::fail("The recognition models for " + languages + " could not be loaded.");
  api.SetPageSegMode(tesseract::PSM_AUTO);
  if (pixGetXRes(pix.get()) < 70) api.SetVariable("user_defined_dpi", "300");
  api.SetImage(pix.get());
  if (api.Recognize(nullptr) != 0) return base::fail("The text recognition could not be performed.");

  const double w = pixGetWidth(pix.get()), h = pixGetHeight(pix.get());
  std::vector<Observation> out;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return out;
  const auto level = tesseract::RIL_TEXTLINE;
  do {
    if (it->Empty(level)) continue;
    std::unique_ptr<char[]> text(it->GetUTF8Text(level));
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it->BoundingBox(level, &left, &top, &right, &bottom)) continue;
    Observation o;
    o.text = text ? tidyLine(text.get()) : std::string();
    o.confidence = std::clamp(it->Confidence(level) / 100.0f, 0.0f, 1.0f);
    o.box = NormalizedRect{left / w, (h - bottom) / h, (right - left) / w, (bottom - top) / h};
    out.push_back(std::move(o));
  } while (it->Next(level));
  api.End();
  return out;
}

}  // namespace platform::textrecognition
