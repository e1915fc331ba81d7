// The zip reader and the part reader: exact names, stored and deflate, CRC,
// absent versus failed, and bounded inflation; relationships and part paths.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "pptd_core/convert/package_parts.hpp"
#include "zip_builder.hpp"

namespace pptd::convert {
namespace {

using testing::build_zip;
using testing::ZipEntryPlan;

ZipArchive open_zip(const std::vector<ZipEntryPlan>& entries) {
  auto z = ZipArchive::open(build_zip(entries));
  EXPECT_TRUE(z.ok()) << (z.ok() ? "" : z.error());
  return std::move(z).value();
}

TEST(ConvertZip, ReadsStoredAndDeflatedEntriesByExactName) {
  std::string big(200000, 'x');
  ZipArchive z = open_zip({{"ppt/a.xml", "<a/>", false},
                           {"ppt/b.xml", big, true},
                           {"empty.xml", "", true},
                           {"bom.xml", "\xEF\xBB\xBF<a/>", true}});
  EXPECT_EQ(*read_zip_part(z, "ppt/a.xml").value(), "<a/>");
  EXPECT_EQ(*read_zip_part(z, "ppt/b.xml").value(), big);
  EXPECT_EQ(*read_zip_part(z, "empty.xml").value(), "");
  EXPECT_EQ(*read_zip_part(z, "bom.xml").value(), "\xEF\xBB\xBF<a/>");
  EXPECT_FALSE(read_zip_part(z, "PPT/A.xml").value());
  EXPECT_FALSE(read_zip_part(z, "/ppt/a.xml").value());
  EXPECT_EQ(read_zip_part_bytes(z, "ppt/a.xml").value(), "<a/>");
}

TEST(ConvertZip, HostileSizesStayBounded) {
  // A few bytes declaring a 1 GiB entry that holds one byte: refused without
  // ever holding the declared size.
  ZipEntryPlan claims{"claims.bin", "x"};
  claims.size_delta = (1 << 30) - 1;
  // A small part of empty elements whose tree would cost gigabytes.
  std::string empties = "<r>";
  for (int i = 0; i < 1900000; ++i) empties += "<a/>";
  empties += "</r>";
  ZipEntryPlan tree{"ppt/slides/slide1.xml", empties};
  ZipEntryPlan declared{"ppt/slides/slide2.xml", "<a/>"};
  declared.size_delta = 200 << 20;
  ZipArchive z = open_zip({claims, tree, declared});
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(read_zip_part_bytes(z, "claims.bin", ZipArchive::kMaxEntrySize).error(),
            "failed to read claims.bin: decompressed data is shorter than the entry's size");
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // kilobytes
  // As a picture it is refused on its declared size alone.
  EXPECT_EQ(read_zip_part_bytes(z, "claims.bin").error(),
            "failed to read claims.bin: picture part is larger than any picture can be (256 MiB)");
  EXPECT_EQ(read_zip_part(z, "ppt/slides/slide1.xml").error(),
            "failed to read ppt/slides/slide1.xml: part needs more memory than a conversion may use");
  EXPECT_EQ(read_zip_part(z, "ppt/slides/slide2.xml").error(),
            "failed to read ppt/slides/slide2.xml: part needs more memory than a conversion may use");
  EXPECT_GT(xml_part_cost(empties), kPartMemoryBudget);
  EXPECT_LT(xml_part_cost(std::string(1 << 20, 'a')), kPartMemoryBudget);
  // Each element counts once, wherever it falls in the text; bytes near '<' do not.
  for (std::size_t size : {0, 1, 7, 8, 9, 23, 64}) {
    for (std::size_t at = 0; at < size; at += 3) {
      std::string text(size, 'a');
      std::uint64_t elements = 0;
      for (std::size_t i = at; i < size; i += 5) {
        text[i] = '<';
        ++elements;
        if (i + 1 < size) text[i + 1] = static_cast<char>(0xBC);  // '<' with the high bit
        if (i + 2 < size) text[i + 2] = '=';
      }
      EXPECT_EQ(xml_part_cost(text) - xml_part_cost(std::string(size, 'a')), elements * kPartElementCost)
          << size << " " << at;
    }
  }
}

TEST(ConvertZip, HeadReadsTheFirstBytesAndFailsAsAWholeRead) {
  std::string big(300000, 'x');
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
  ZipEntryPlan claims{"claims.bin", "x"};
  claims.size_delta = (1 << 30) - 1;
  ZipEntryPlan locked{"locked.bin", "abc"};
  locked.encrypted = true;
  ZipArchive z = open_zip({{"stored.bin", big, false}, {"deflated.bin", big, true}, {"small.bin", "abc", true},
                           {"empty.bin", "", true}, claims, locked});
  struct Case {
    const char* name;
    std::size_t n;
    ZipArchive::Status status;
    std::string bytes;
  };
  const Case cases[] = {
      {"stored.bin", 4096, ZipArchive::Status::Ok, big.substr(0, 4096)},
      {"deflated.bin", 4096, ZipArchive::Status::Ok, big.substr(0, 4096)},
      {"deflated.bin", 100000, ZipArchive::Status::Ok, big.substr(0, 100000)},
      {"small.bin", 4096, ZipArchive::Status::Ok, "abc"},
      {"empty.bin", 4096, ZipArchive::Status::Ok, ""},
      {"locked.bin", 4096, ZipArchive::Status::Encrypted, ""},
      {"missing.bin", 4096, ZipArchive::Status::Absent, ""},
  };
  for (const Case& c : cases) {
    ZipArchive::Read r = z.read_head(c.name, c.n);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.bytes, c.bytes) << c.name << " " << c.n;
  }
  // A declared size over the limit fails before anything inflates, as a whole read does.
  ZipArchive::Read over = z.read_head("claims.bin", 4096, 1 << 20);
  EXPECT_EQ(over.status, ZipArchive::Status::Failed);
  EXPECT_EQ(over.error, kEntryTooLarge);
  EXPECT_EQ(z.read("claims.bin", 1 << 20).error, kEntryTooLarge);
}

TEST(ConvertZip, FailuresAndAbsences) {
  ZipEntryPlan bad_crc{"crc.xml", "<a/>"};
  bad_crc.crc_delta = 1;
  ZipEntryPlan locked{"locked.xml", "<a/>"};
  locked.encrypted = true;
  ZipEntryPlan broken_header{"header.xml", "<a/>"};
  broken_header.bad_local_header = true;
  ZipEntryPlan utf16{"u16.xml", std::string("\xFF\xFE<\0a\0/\0>\0", 10)};
  ZipEntryPlan bomb{"bomb.bin", std::string(1 << 20, '\0')};
  bomb.size_delta = -(1 << 20) + 10;  // declares 10 bytes, inflates to 1 MiB
  ZipEntryPlan short_entry{"short.bin", "abc"};
  short_entry.size_delta = 5;
  const std::string text(5000, 'q');
  ZipEntryPlan cut{"cut.bin", text};
  cut.cut = 3;
  ZipEntryPlan garbled{"garbled.bin", text};
  garbled.garbled = true;
  ZipArchive z = open_zip({bad_crc, locked, broken_header, utf16, bomb, short_entry, cut, garbled});

  auto crc = read_zip_part(z, "crc.xml");
  ASSERT_FALSE(crc.ok());
  EXPECT_EQ(crc.error(), "failed to read crc.xml: Invalid checksum");
  EXPECT_EQ(read_zip_part_bytes(z, "crc.xml").error(), "failed to read crc.xml: Invalid checksum");
  EXPECT_EQ(read_zip_part(z, "locked.xml").error(), "failed to read locked.xml: entry is encrypted (password-protected)");
  EXPECT_FALSE(read_zip_part(z, "header.xml").value());
  EXPECT_EQ(read_zip_part_bytes(z, "locked.xml").error(),
            "failed to read locked.xml: entry is encrypted (password-protected)");
  EXPECT_EQ(read_zip_part_bytes(z, "ppt/media/image9.png").error(), "missing PPTX part: ppt/media/image9.png");
  EXPECT_EQ(read_zip_part(z, "u16.xml").error(), "failed to read u16.xml: stream did not contain valid UTF-8");
  EXPECT_EQ(read_zip_part_bytes(z, "u16.xml").value().size(), 10u);
  EXPECT_EQ(read_zip_part_bytes(z, "bomb.bin").error(),
            "failed to read bomb.bin: decompressed data is larger than the entry's size");
  EXPECT_EQ(read_zip_part_bytes(z, "short.bin").error(),
            "failed to read short.bin: decompressed data is shorter than the entry's size");
  EXPECT_EQ(read_zip_part_bytes(z, "cut.bin").error(), "failed to read cut.bin: unexpected end of compressed data");
  EXPECT_EQ(read_zip_part_bytes(z, "garbled.bin").error(), "failed to read garbled.bin: invalid compressed data");
  // The archive stays usable.
  EXPECT_EQ(read_zip_part_bytes(z, "u16.xml").value().size(), 10u);
}

TEST(ConvertZip, Zip64Records) {
  std::string big(70000, 'z');
  auto z = ZipArchive::open(testing::build_zip64({{"a.xml", "<a/>", false}, {"b.bin", big, true}}));
  ASSERT_TRUE(z.ok()) << z.error();
  EXPECT_EQ(*read_zip_part(*z, "a.xml").value(), "<a/>");
  EXPECT_EQ(read_zip_part_bytes(*z, "b.bin").value(), big);
}

TEST(ConvertZip, NotAnArchive) {
  for (std::string bytes : {std::string("hello"), std::string(100, 'x'), std::string("PK\x05\x06", 4)}) {
    auto z = ZipArchive::open(bytes);
    EXPECT_FALSE(z.ok());
  }
  std::string damaged = build_zip({{"a.xml", "<a/>"}});
  damaged[damaged.size() - 6] = 0x7F;  // central directory offset far outside
  auto z = ZipArchive::open(damaged);
  ASSERT_FALSE(z.ok());
  EXPECT_EQ(z.error(), "central directory lies outside the file");
}

TEST(ConvertRelationships, ScanAndTreeReads) {
  const char* rels =
      "<Relationships xmlns=\"x\"><Relationship Id=\"rId1\" Target=\"slides/a&amp;b.xml\" Type=\"t\"/>"
      "<Relationship Id=\"rId2\" Target=\"one.xml\"/><Relationship Id=\"rId2\" Target=\"two.xml\"/>"
      "<Relationship Id=\"rId3\"/></Relationships>";
  RelationshipMap scanned = scan_presentation_relationships(rels);
  EXPECT_EQ(scanned.size(), 2u);
  EXPECT_EQ(scanned["rId1"], "slides/a&b.xml");  // unescaped
  EXPECT_EQ(scanned["rId2"], "two.xml");
  RelationshipMap tree = read_relationships(std::string(rels));
  EXPECT_EQ(tree, scanned);
  EXPECT_TRUE(read_relationships(std::nullopt).empty());
  EXPECT_TRUE(read_relationships(std::string("<a>")).empty());
  // A malformed stream keeps what came before the fault.
  EXPECT_EQ(scan_presentation_relationships("<R><Relationship Id='a' Target='b'/><x></R>").size(), 1u);
}

TEST(ConvertRelationships, TypesAndMasters) {
  const char* rels =
      "<Relationships><Relationship Id='1' Type='short' Target='x'/>"
      "<Relationship Id='2' Type='http://x/slideMaster'/>"
      "<Relationship Id='3' Type='http://x/slideMaster' Target='../slideMasters/slideMaster1.xml'/>"
      "<Relationship Id='4' Type='http://x/slideMaster' Target='../slideMasters/slideMaster2.xml'/>"
      "</Relationships>";
  EXPECT_EQ(find_master_path(rels, "ppt/slideLayouts/slideLayout2.xml"), "ppt/slideMasters/slideMaster1.xml");
  EXPECT_FALSE(find_relationship_target(rels, "/slideLayout"));
  EXPECT_FALSE(find_relationship_target("<bad", "/slideMaster"));
}

TEST(ConvertRelationships, PartPaths) {
  struct Case {
    const char* owner;
    const char* target;
    const char* part;
  } cases[] = {
      {"ppt/slides/slide1.xml", "../slideLayouts/slideLayout2.xml", "ppt/slideLayouts/slideLayout2.xml"},
      {"ppt/slides/slide1.xml", "../media/image1.png", "ppt/media/image1.png"},
      {"ppt/slides/slide1.xml", "./../charts//chart3.xml", "ppt/charts/chart3.xml"},
      {"ppt/slides/slide1.xml", "../../../x.xml", "x.xml"},
      {"ppt/slides/slide1.xml", "/ppt/media/image1.png", "ppt/media/image1.png"},  // from the root
      {"slide.xml", "a/b.xml", "a/b.xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_relationship_target(c.owner, c.target), c.part) << c.target;
  EXPECT_EQ(slide_part_path("ppt/slides/slide1.xml"), "ppt/slides/slide1.xml");
  EXPECT_EQ(slide_part_path("slides/slide1.xml"), "ppt/slides/slide1.xml");
  EXPECT_EQ(slide_part_path("/ppt/slides/slide1.xml"), "ppt/slides/slide1.xml");
  EXPECT_EQ(rels_part_path("ppt/slides/slide3.xml"), "ppt/slides/_rels/slide3.xml.rels");
  EXPECT_EQ(rels_part_path("x.xml"), "/_rels/x.xml.rels");
}

}  // namespace
}  // namespace pptd::convert
