// One attachment to at most one item: the order of types, the fallbacks and their
// log lines, the names staged files take, and concurrent staging.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "share-extension/command_line.hpp"
#include "share_fixture.hpp"

namespace share {
namespace {

namespace fs = std::filesystem;
using testing::Harness;
using testing::provider;
using Rep = ScriptedItemProvider::Representation;
using Shape = ScriptedItemProvider::Shape;

const std::vector<std::string> kUtis{"public.file-url", "public.plain-text", "public.url"};

// Loads one attachment and waits for its one report.
std::optional<ShareItem> load(Harness& h, std::shared_ptr<ItemProvider> p, std::size_t index, const fs::path& dir) {
  platform::Semaphore done;
  std::optional<ShareItem> result;
  int reports = 0;
  h.controller->loadAttachment(std::move(p), index, dir, kUtis, [&](std::optional<ShareItem> item) {
    result = std::move(item);
    ++reports;
    done.signal();
  });
  EXPECT_TRUE(done.wait(std::chrono::seconds(10)));
  platform::mainloop::runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(reports, 1);
  return result;
}

struct Case {
  const char* name;
  std::function<std::shared_ptr<ItemProvider>(const fs::path& dir)> make;
  std::optional<ShareItem::Kind> kind;
  std::string value;  // text, url, or staged name
  std::vector<std::string> log;
};

TEST(ShareAttachment, TypesAreTriedInOrderWithTheirFallbacks) {
  const std::vector<Case> cases = {
      {"file url wins over url",
       [](const fs::path& dir) {
         std::ofstream(dir / "doc.pdf") << "%PDF";
         return provider({{"public.file-url", Shape::url, fileURLForPath(dir / "doc.pdf")},
                          {"public.url", Shape::url, "https://example.com"}});
       },
       ShareItem::Kind::file, "doc.pdf", {}},
      {"failed file url falls back to text",
       [](const fs::path&) {
         return provider({{"public.file-url", Shape::url, std::nullopt, "gone"},
                          {"public.plain-text", Shape::string, "hello"}});
       },
       ShareItem::Kind::text, "hello", {"VexaWorkShare: attachment 0：file-url 读取失败（gone），尝试下一类型"}},
      {"a URL that is not a file URL",
       [](const fs::path&) {
         return provider({{"public.file-url", Shape::url, "https://example.com/a"},
                          {"public.plain-text", Shape::string, "t"}});
       },
       ShareItem::Kind::text, "t", {"VexaWorkShare: attachment 0：file-url 读取失败（非文件 URL），尝试下一类型"}},
      {"failed text falls back to url",
       [](const fs::path&) {
         return provider({{"public.plain-text", Shape::string, std::nullopt},
                          {"public.url", Shape::url, "https://example.com/b"}});
       },
       ShareItem::Kind::url, "https://example.com/b", {"VexaWorkShare: attachment 0：text 读取失败（unknown），尝试下一类型"}},
      {"failed url ends the chain even with image data",
       [](const fs::path&) {
         return provider({{"public.url", Shape::url, ""}, {"public.png", Shape::data, "\x89PNG"}});
       },
       std::nullopt, "", {"VexaWorkShare: attachment 0：url 读取失败（unknown），跳过"}},
      {"a url item must be an absolute URL",
       [](const fs::path&) { return provider({{"public.url", Shape::url, "not a url"}}); },
       std::nullopt, "", {"VexaWorkShare: attachment 0：url 读取失败（not an absolute URL），跳过"}},
      {"a relative reference is no url item",
       [](const fs::path&) { return provider({{"public.url", Shape::url, "/just/a/path"}}); },
       std::nullopt, "", {"VexaWorkShare: attachment 0：url 读取失败（not an absolute URL），跳过"}},
      {"a script url is not shared",
       [](const fs::path&) { return provider({{"public.url", Shape::url, "JavaScript:alert(1)"}}); },
       std::nullopt, "", {"VexaWorkShare: attachment 0：url 读取失败（javascript URLs are not shared），跳过"}},
      {"nor is a vbscript url",
       [](const fs::path&) { return provider({{"public.url", Shape::url, "VBScript:MsgBox(1)"}}); },
       std::nullopt, "", {"VexaWorkShare: attachment 0：url 读取失败（vbscript URLs are not shared），跳过"}},
      {"a web url without a host",
       [](const fs::path&) { return provider({{"public.url", Shape::url, "http://"}}); },
       std::nullopt, "", {"VexaWorkShare: attachment 0：url 读取失败（URL without a host），跳过"}},
      {"nor one with only a path",
       [](const fs::path&) { return provider({{"public.url", Shape::url, "https:/just/a/path"}}); },
       std::nullopt, "", {"VexaWorkShare: attachment 0：url 读取失败（URL without a host），跳过"}},
      {"a file url needs no host",
       [](const fs::path&) { return provider({{"public.url", Shape::url, "file:///srv/report.pdf"}}); },
       ShareItem::Kind::url, "file:///srv/report.pdf", {}},
      {"any other absolute url is",
       [](const fs::path&) { return provider({{"public.url", Shape::url, "mailto:a@example.com"}}); },
       ShareItem::Kind::url, "mailto:a@example.com", {}},
      {"empty text is an item",
       [](const fs::path&) { return provider({{"public.plain-text", Shape::string, ""}}); },
       ShareItem::Kind::text, "", {}},
      {"unnamed png gets the preferred extension",
       [](const fs::path&) { return provider({{"public.png", Shape::data, "\x89PNG"}}); },
       ShareItem::Kind::file, "attachment-1.png", {}},
      {"a name without extension for a type without one stays",
       [](const fs::path&) { return provider({{"public.data", Shape::data, "x"}}, "notes"); },
       ShareItem::Kind::file, "notes", {}},
      {"folder parts of a suggested name are dropped",
       [](const fs::path&) { return provider({{"com.adobe.pdf", Shape::data, "%PDF"}}, "../../etc/report"); },
       ShareItem::Kind::file, "report.pdf", {}},
      {"a name that points upwards is no name",
       [](const fs::path&) { return provider({{"com.adobe.pdf", Shape::data, "%PDF"}}, ".."); },
       ShareItem::Kind::file, "attachment-1.pdf", {}},
      {"file representation is taken before data",
       [](const fs::path& dir) {
         std::ofstream(dir / "tmp-rep") << "from file";
         return provider({{"public.png", Shape::file, (dir / "tmp-rep").string()},
                          {"public.png", Shape::data, "from data"}},
                         "pic.png");
       },
       ShareItem::Kind::file, "pic.png", {}},
      {"every data type failing",
       [](const fs::path&) {
         return provider({{"public.png", Shape::file, std::nullopt, "no"},
                          {"public.plain-text", Shape::string, std::nullopt, "no"}});
       },
       std::nullopt, "",
       {"VexaWorkShare: attachment 0：text 读取失败（no），尝试下一类型", "VexaWorkShare: attachment 0：所有类型均失败，跳过"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    const fs::path dir = h.tmp.path() / "stage";
    fs::create_directories(dir);
    auto item = load(h, c.make(h.tmp.path()), 0, dir);
    ASSERT_EQ(item.has_value(), c.kind.has_value());
    if (item) {
      EXPECT_EQ(item->kind, *c.kind);
      const std::string got = item->kind == ShareItem::Kind::text  ? item->text
                              : item->kind == ShareItem::Kind::url ? item->url
                                                                   : item->name;
      EXPECT_EQ(got, c.value);
      if (item->kind == ShareItem::Kind::file) {
        EXPECT_EQ(item->path, (dir / "files" / c.value).string());
        EXPECT_TRUE(fs::exists(item->path));
      }
    }
    EXPECT_EQ(h.log.lines(), c.log);
  }
}

TEST(ShareAttachment, AFolderWithALinkToItselfIsCopiedOnce) {
  Harness h;
  const fs::path folder = h.tmp.path() / "loop";
  fs::create_directories(folder);
  std::ofstream(folder / "a.txt") << "a";
  fs::create_directory_symlink("..", folder / "up");
  const fs::path dir = h.tmp.path() / "stage";
  fs::create_directories(dir);
  auto item = h.controller->stageFile(folder, 0, dir);
  ASSERT_TRUE(item);
  EXPECT_EQ(testing::readFile(fs::path(item->path) / "a.txt"), "a");
  EXPECT_TRUE(fs::is_symlink(fs::path(item->path) / "up"));
}

// A FIFO or a device never reaches the copy: it would block it or never end it.
TEST(ShareAttachment, OnlyFilesFoldersAndLinksAreCopied) {
  Harness h;
  const fs::path dir = h.tmp.path() / "stage";
  fs::create_directories(dir);
  const fs::path fifo = h.tmp.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& source : {fifo, fs::path("/dev/zero")}) {
    SCOPED_TRACE(source);
    EXPECT_FALSE(h.controller->stageFile(source, 0, dir));
    EXPECT_TRUE(h.log.lines().back().find("is not a regular file") != std::string::npos) << h.log.lines().back();
    EXPECT_TRUE(fs::is_empty(dir / "files"));
  }
  EXPECT_FALSE(parseCommandLine({"--data", "public.data", fifo.string()}));
  EXPECT_FALSE(parseCommandLine({"--data", "public.data", "/dev/zero"}));
  EXPECT_FALSE(parseCommandLine({"--data", "public.data", h.tmp.path().string()}));
  EXPECT_TRUE(parseCommandLine({"--data", "public.data", (h.tmp.path() / "missing").string()}));
}

// A folder holding a FIFO (and a device node) is shared with every regular file, folder
// and link it holds; what cannot be copied is named in the log and in the outcome.
TEST(ShareAttachment, AFolderHoldingAFifoIsSharedWithoutIt) {
  Harness h;
  const fs::path shared = h.tmp.path() / "Project";
  fs::create_directories(shared / "sub");
  std::ofstream(shared / "a.txt") << "a";
  std::ofstream(shared / "sub" / "b.txt") << "b";
  ASSERT_EQ(::mkfifo((shared / "p").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((shared / "sub" / "q").c_str(), 0600), 0);
  fs::create_symlink("a.txt", shared / "link");
  h.run({ExtensionItem{{provider({Rep{"public.file-url", Shape::url, fileURLForPath(shared)}}, "Project")}}});
  const fs::path staged = h.stagingDir() / "files" / "Project";
  EXPECT_EQ(testing::readFile(staged / "a.txt"), "a");
  EXPECT_EQ(testing::readFile(staged / "sub" / "b.txt"), "b");
  EXPECT_TRUE(fs::is_symlink(staged / "link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged / "p")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged / "sub" / "q")));
  EXPECT_TRUE(h.log.contains("VexaWorkShare: attachment 0：跳过 Project/p（不是普通文件）"));
  EXPECT_TRUE(h.log.contains("VexaWorkShare: attachment 0：跳过 Project/sub/q（不是普通文件）"));
  EXPECT_TRUE(h.log.contains(" items=1 open "));
  ASSERT_EQ(h.outcomes().size(), 1u);
  const ShareOutcome outcome = h.outcomes()[0];
  EXPECT_TRUE(outcome.notShared.empty());
  std::set<std::string> leftOut(outcome.leftOut.begin(), outcome.leftOut.end());
  EXPECT_EQ(leftOut, (std::set<std::string>{"Project/p", "Project/sub/q"}));
  // Told to the user, with a status of its own; the manifest stays as it was.
  EXPECT_EQ(testing::statusOf(outcome), kExitPartlyShared);
  EXPECT_EQ(nlohmann::json::parse(h.manifest()).at("version"), 1);
}

// The program ending while a copy is under way (a watchdog finish) leaves no part of it.
TEST(ShareAttachment, StoppingMidCopyRemovesWhatWasBegun) {
  Harness h;
  const fs::path dir = h.tmp.path() / "stage";
  fs::create_directories(dir);
  const fs::path big = h.tmp.path() / "big.bin";
  { std::ofstream(big) << ""; }
  fs::resize_file(big, std::uintmax_t{8} << 30);  // sparse: read fast, far too long to copy
  std::optional<ShareItem> item{ShareItem::plainText("sentinel")};
  std::thread copier([&] { item = h.controller->stageFile(big, 0, dir); });
  const fs::path destination = dir / "files" / "big.bin";
  for (int i = 0; i < 500 && !fs::exists(destination); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(destination));
  struct stat st {};
  ASSERT_EQ(::stat(destination.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // private while it is written
  h.controller->stopStaging();
  copier.join();
  EXPECT_FALSE(item);
  EXPECT_TRUE(fs::is_empty(dir / "files"));
  EXPECT_EQ(h.log.lines().back(), "VexaWorkShare: attachment 0：复制 big.bin 失败：Operation canceled");
  // Nothing is staged after that.
  std::ofstream(h.tmp.path() / "late.txt") << "late";
  EXPECT_FALSE(h.controller->stageFile(h.tmp.path() / "late.txt", 1, dir));
}

TEST(ShareAttachment, UniqueNames) {
  testing::TempDir tmp;
  const fs::path d = tmp.path();
  using C = VexaWorkShareViewController;
  EXPECT_EQ(C::uniqueDestination("a.pdf", d), d / "a.pdf");
  std::ofstream(d / "a.pdf") << "";
  EXPECT_EQ(C::uniqueDestination("a.pdf", d), d / "a 2.pdf");
  std::ofstream(d / "a 2.pdf") << "";
  EXPECT_EQ(C::uniqueDestination("a.pdf", d), d / "a 3.pdf");
  std::ofstream(d / "report.tar.gz") << "";
  EXPECT_EQ(C::uniqueDestination("report.tar.gz", d), d / "report.tar 2.gz");
  fs::create_directory(d / "README");
  EXPECT_EQ(C::uniqueDestination("README", d), d / "README 2");
  // A name longer than the file system takes is cut to fit, its extension kept, also
  // with the number a taken name gets; a cut never splits a character.
  const std::string longBase(5000, 'n');
  const fs::path fitted = C::uniqueDestination(longBase + ".pdf", d);
  EXPECT_EQ(fitted, d / (std::string(251, 'n') + ".pdf"));
  std::ofstream(fitted) << "";
  EXPECT_EQ(C::uniqueDestination(longBase + ".pdf", d), d / (std::string(249, 'n') + " 2.pdf"));
  EXPECT_EQ(fittedName(std::string(300, 'a') + "." + std::string(300, 'b'), 255).size(), 255u);
  std::string cjk;
  for (int i = 0; i < 1000; ++i) cjk += "报";
  const std::string cut = fittedName(cjk + ".txt", 255);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".txt");
  EXPECT_EQ((cut.size() - 4) % 3, 0u);
  EXPECT_EQ(pathExtension(".bashrc"), "");
  EXPECT_EQ(lastPathComponent("a/b/"), "b");
}

TEST(ShareAttachment, ConcurrentAttachmentsWithOneNameGetTheirOwnFiles) {
  Harness h;
  const fs::path dir = h.tmp.path() / "stage";
  fs::create_directories(dir);
  std::vector<ExtensionItem> items(1);
  for (int i = 0; i < 3; ++i) {
    items[0].attachments.push_back(provider({{"com.adobe.pdf", Shape::data, "pdf " + std::to_string(i)}}, "a.pdf"));
  }
  h.run(items);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(h.stagingDir() / "files")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.pdf", "a 2.pdf", "a 3.pdf"}));
}

// A suggested name of 5,000 characters stages the item under a name cut to fit.
TEST(ShareAttachment, AVeryLongSuggestedNameIsShortenedNotDropped) {
  Harness h;
  const std::string name = std::string(4996, 'r') + ".pdf";
  h.run({ExtensionItem{{provider({{"com.adobe.pdf", Shape::data, "%PDF"}}, name)}}});
  const nlohmann::json manifest = nlohmann::json::parse(h.manifest());
  ASSERT_EQ(manifest.at("items").size(), 1u);
  const std::string staged = manifest.at("items").at(0).at("name");
  EXPECT_EQ(staged, std::string(251, 'r') + ".pdf");
  EXPECT_EQ(testing::readFile(manifest.at("items").at(0).at("path").get<std::string>()), "%PDF");
  EXPECT_TRUE(h.log.contains("VexaWorkShare: attachment 0：文件名过长，改为 " + staged));
}

TEST(ShareAttachment, StagingFailuresAreLoggedAndNothingIsReported) {
  Harness h;
  const fs::path dir = h.tmp.path() / "stage";
  fs::create_directories(dir);
  // "files" cannot be made: a file stands there.
  std::ofstream(dir / "files") << "";
  auto item = load(h, provider({{"public.png", Shape::data, "x"}}, "p.png"), 3, dir);
  EXPECT_FALSE(item);
  ASSERT_GE(h.log.lines().size(), 2u);
  EXPECT_EQ(h.log.lines()[0].rfind("VexaWorkShare: attachment 3：复制 p.png 失败：", 0), 0u);
  EXPECT_EQ(h.log.lines().back(), "VexaWorkShare: attachment 3：所有类型均失败，跳过");
  // An empty name.
  EXPECT_FALSE(h.controller->stageAttachment("", 4, dir, [](const fs::path&) { return base::Result<void>(); }));
  EXPECT_EQ(h.log.lines().back(), "VexaWorkShare: attachment 4：文件名为空，跳过");
}

TEST(ShareAttachment, AControllerGoneDuringALoadReportsNothing) {
  Harness h;
  auto gate = std::make_shared<platform::Semaphore>();
  Rep text{"public.plain-text", Shape::string, "late"};
  text.gate = gate;
  platform::Semaphore done;
  std::optional<ShareItem> result{ShareItem::plainText("sentinel")};
  h.controller->loadAttachment(provider({text}), 0, h.tmp.path(), kUtis, [&](std::optional<ShareItem> item) {
    result = std::move(item);
    done.signal();
  });
  h.controller.reset();
  gate->signal();
  ASSERT_TRUE(done.wait(std::chrono::seconds(5)));
  EXPECT_FALSE(result);
}

}  // namespace
}  // namespace share
