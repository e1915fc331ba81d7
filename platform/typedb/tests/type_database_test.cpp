#include "platform/typedb/type_database.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/testing/temp_dir.hpp"

namespace platform {
namespace {

struct TempDir : base::testing::TempDir {
  TempDir() : base::testing::TempDir("typedb-") {}
};

TEST(PlatformTypeDb, SystemDatabaseKnowsCommonTypes) {
  const TypeDatabase& db = TypeDatabase::system();
  EXPECT_TRUE(db.conformsTo("public.png", "public.image"));
  EXPECT_TRUE(db.conformsTo("public.png", "public.data"));
  EXPECT_FALSE(db.conformsTo("public.png", "public.text"));
  EXPECT_TRUE(db.conformsTo("public.png", "public.png"));
  EXPECT_TRUE(db.conformsTo("public.folder", "public.directory"));
  EXPECT_FALSE(db.conformsTo("public.folder", "public.data"));
  EXPECT_TRUE(db.conformsTo("public.file-url", "public.url"));
  EXPECT_FALSE(db.conformsTo("public.url", "public.file-url"));
  EXPECT_TRUE(db.conformsTo("public.plain-text", "public.text"));
  EXPECT_TRUE(db.conformsTo("com.adobe.pdf", "public.data"));
  EXPECT_FALSE(db.conformsTo("com.adobe.pdf", "public.text"));
  EXPECT_FALSE(db.knows("com.example.nothing"));
  EXPECT_FALSE(db.conformsTo("com.example.nothing", "public.data"));

  EXPECT_EQ(db.preferredFilenameExtension("public.png"), "png");
  EXPECT_EQ(db.preferredFilenameExtension("public.jpeg"), "jpeg");
  EXPECT_EQ(db.preferredFilenameExtension("com.adobe.pdf"), "pdf");
  EXPECT_EQ(db.preferredFilenameExtension("public.data"), std::nullopt);
  EXPECT_EQ(db.identifierForMimeType("IMAGE/PNG"), "public.png");
  EXPECT_EQ(db.identifierForMimeType("application/acrobat"), "com.adobe.pdf");  // an alias
  EXPECT_EQ(db.preferredMimeType("com.adobe.pdf"), "application/pdf");
  EXPECT_EQ(db.identifierForExtension("JPG"), "public.jpeg");
}

TEST(PlatformTypeDb, MimeTypesOutsideTheTableComeFromSharedMimeInfo) {
  const TypeDatabase& db = TypeDatabase::system();
  auto tgz = db.identifierForMimeType("application/x-compressed-tar");
  ASSERT_TRUE(tgz) << "shared-mime-info is not installed";
  EXPECT_EQ(*tgz, "org.freedesktop.mime.application.x-compressed-tar");
  EXPECT_TRUE(db.conformsTo(*tgz, "org.gnu.gnu-zip-archive"));  // its subclass line
  EXPECT_TRUE(db.conformsTo(*tgz, "public.data"));
  auto svg = db.identifierForMimeType("image/svg+xml");
  EXPECT_TRUE(db.conformsTo(*svg, "public.text"));  // svg -> xml -> text/plain
  auto c = db.identifierForMimeType("text/x-csrc");
  ASSERT_TRUE(c);
  EXPECT_TRUE(db.conformsTo(*c, "public.plain-text"));
  EXPECT_EQ(db.preferredFilenameExtension(*c), "c");
}

TEST(PlatformTypeDb, ContentTypeOfFiles) {
  TempDir dir;
  const auto root = dir.path();
  for (const char* name : {"photo.PNG", "doc.pdf", "archive.tar.gz", "noext"}) std::ofstream(root / name) << "x";
  const TypeDatabase& db = TypeDatabase::system();
  EXPECT_EQ(db.identifierForFile(root / "photo.PNG"), "public.png");
  EXPECT_EQ(db.identifierForFile(root / "doc.pdf"), "com.adobe.pdf");
  EXPECT_EQ(db.identifierForFile(root / "archive.tar.gz"), "org.freedesktop.mime.application.x-compressed-tar");
  EXPECT_EQ(db.identifierForFile(root / "noext"), "public.data");
  EXPECT_EQ(db.identifierForFile(root), "public.folder");
  EXPECT_EQ(db.identifierForFile(root / "missing"), std::nullopt);
}

TEST(PlatformTypeDb, EarlierFoldersWinAndMissingOnesAreSkipped) {
  TempDir dir;
  const auto user = dir.path() / "user";
  std::filesystem::create_directories(user);
  std::ofstream(user / "types") << "application/x-vexa-deck\n";
  std::ofstream(user / "subclasses") << "application/x-vexa-deck application/zip\n";
  std::ofstream(user / "globs2") << "90:application/x-vexa-deck:*.vexadeck\n";
  auto db = TypeDatabase::load({user, dir.path() / "missing", "/usr/share/mime"});
  auto deck = db.identifierForExtension("vexadeck");
  ASSERT_TRUE(deck);
  EXPECT_TRUE(db.conformsTo(*deck, "com.pkware.zip-archive"));
  EXPECT_EQ(db.preferredFilenameExtension(*deck), "vexadeck");
  EXPECT_EQ(db.preferredMimeType(*deck), "application/x-vexa-deck");
  // The table alone still knows the core types.
  auto bare = TypeDatabase::load({});
  EXPECT_TRUE(bare.conformsTo("public.png", "public.image"));
  EXPECT_EQ(bare.identifierForMimeType("application/x-compressed-tar"), std::nullopt);
}

}  // namespace
}  // namespace platform
