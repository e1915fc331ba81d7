#include "MacCapture/recording_permissions.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "desktop_fixture.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;
using namespace rrtest;
namespace pd = platform::desktop;
namespace fs = std::filesystem;
using Status = RecordingAuthorization::Status;

namespace {

const fs::path& workDir() {
  static const base::testing::TempDir dir("vexa-tcc-");
  return dir.path();
}

std::string makeBundle(const std::string& name, const std::string& identifier) {
  fs::path b = workDir() / name;
  fs::create_directories(b / "Contents" / "MacOS");
  std::ofstream(b / "Contents" / "Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      << "<key>CFBundleIdentifier</key><string>" << identifier << "</string>"
      << "<key>CFBundleExecutable</key><string>Agent</string></dict></plist>\n";
  return b.string();
}

// A privacy database built with the sqlite3 command.
std::string makeDatabase(const std::string& name, const std::string& rows) {
  fs::path db = workDir() / (name + ".db");
  fs::path sql = workDir() / (name + ".sql");
  std::ofstream(sql) << "CREATE TABLE access (service TEXT, client TEXT, client_type INTEGER, auth_value INTEGER, "
                        "auth_reason INTEGER, csreq BLOB, indirect_object_identifier TEXT);\n"
                     << rows;
  std::string cmd = "sqlite3 '" + db.string() + "' < '" + sql.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return db.string();
}

std::string row(const std::string& client, int type, const std::string& auth, const std::string& csreq) {
  return "INSERT INTO access VALUES ('kTCCServiceAccessibility', '" + client + "', " + std::to_string(type) + ", " + auth +
         ", 0, " + csreq + ", 'UNUSED');\n";
}

}  // namespace

TEST(MacCaptureRecordingAuthorization, DecidesFromTheDatabase) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 command is not installed";
  std::string bundle = makeBundle("Agent.app", "com.example.agent");
  std::string exe = bundle + "/Contents/MacOS/Agent";
  auto m = loadModel(R"({"bundles":[{"path":")" + bundle + R"(","signingIdentifier":"com.example.agent","satisfies":["good-req"]}]})");
  auto unavailable = [] { return Status::granted; };
  struct Case {
    const char* name;
    std::string rows;
    Status expected;
  } cases[] = {
      {"no row", row("com.other", 0, "2", "X'00'"), Status::denied},
      {"value 0", row("com.example.agent", 0, "0", "NULL"), Status::denied},
      {"value 1", row("com.example.agent", 0, "1", "NULL"), Status::denied},
      {"value 3", row("com.example.agent", 0, "3", "CAST('good-req' AS BLOB)"), Status::unknown},
      {"value as text", row("com.example.agent", 0, "'two'", "CAST('good-req' AS BLOB)"), Status::unknown},
      {"value 2 empty requirement", row("com.example.agent", 0, "2", "X''"), Status::unknown},
      {"value 2 satisfied", row("com.example.agent", 0, "2", "CAST('good-req' AS BLOB)"), Status::granted},
      {"value 2 by executable path", row(exe, 1, "2", "CAST('good-req' AS BLOB)"), Status::granted},
      {"path with the wrong client type", row(exe, 0, "2", "CAST('good-req' AS BLOB)"), Status::denied},
      {"value 2 not satisfied", row("com.example.agent", 0, "2", "CAST('other-req' AS BLOB)"), Status::denied},
      {"value 2 malformed requirement", row("com.example.agent", 0, "2", "CAST('invalid' AS BLOB)"), Status::unknown},
      {"two rows", row("com.example.agent", 0, "0", "NULL") + row(exe, 1, "0", "NULL"), Status::unknown},
  };
  int i = 0;
  for (auto& c : cases) {
    std::string db = makeDatabase("case" + std::to_string(i++), c.rows);
    EXPECT_EQ(RecordingAuthorization::accessibility(bundle, db, unavailable, *m), c.expected) << c.name;
  }
  EXPECT_EQ(RecordingAuthorization::accessibility(bundle, (workDir() / "missing" / "x.db").string(), unavailable, *m),
            Status::granted);
  EXPECT_EQ(RecordingAuthorization::accessibility(bundle, (workDir() / "missing" / "x.db").string(),
                                                  [] { return Status::denied; }, *m),
            Status::denied);
}

TEST(MacCaptureRecordingAuthorization, SignatureAndBundleProblemsAreUnknown) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 command is not installed";
  std::string mismatch = makeBundle("Mismatch.app", "com.example.mismatch");
  std::string invalid = makeBundle("Invalid.app", "com.example.invalid");
  // Text that would widen the query if it were pasted into it: bound, it matches nothing.
  std::string quote = makeBundle("Quote.app", "x' OR '1'='1");
  auto m = loadModel(R"({"bundles":[
    {"path":")" + mismatch + R"(","signingIdentifier":"com.example.other","satisfies":["r"]},
    {"path":")" + invalid + R"(","signingIdentifier":"com.example.invalid","validityError":-67062},
    {"path":")" + quote + R"(","signingIdentifier":"x' OR '1'='1","satisfies":["r"]}]})");
  std::string db = makeDatabase("grants", row("com.example.mismatch", 0, "2", "CAST('r' AS BLOB)") +
                                              row("com.example.invalid", 0, "2", "CAST('r' AS BLOB)") +
                                              row("com.example.unrelated", 0, "2", "CAST('r' AS BLOB)"));
  auto unavailable = [] { return Status::granted; };
  EXPECT_EQ(RecordingAuthorization::accessibility(mismatch, db, unavailable, *m), Status::unknown);
  EXPECT_EQ(RecordingAuthorization::accessibility(invalid, db, unavailable, *m), Status::unknown);
  EXPECT_EQ(RecordingAuthorization::accessibility(quote, db, unavailable, *m), Status::denied);
  EXPECT_EQ(RecordingAuthorization::accessibility((workDir() / "Nope.app").string(), db, unavailable, *m), Status::unknown);
  std::string unsignedBundle = makeBundle("Unsigned.app", "com.example.unsigned");
  EXPECT_EQ(RecordingAuthorization::accessibility(unsignedBundle, db, unavailable, *m), Status::unknown);
  // The database is opened read-only: the file is left untouched.
  auto before = fs::last_write_time(db);
  (void)RecordingAuthorization::accessibility(mismatch, db, unavailable, *m);
  EXPECT_EQ(fs::last_write_time(db), before);
}

TEST(MacCaptureRecordingAuthorization, StatusTexts) {
  EXPECT_EQ(RecordingAuthorization::rawValue(Status::granted), "granted");
  EXPECT_EQ(RecordingAuthorization::statusFromRaw("denied"), Status::denied);
  EXPECT_EQ(RecordingAuthorization::statusFromRaw("Granted"), std::nullopt);
}

TEST(MacCaptureRecordingPermissions, GrantsAndSettings) {
  auto m = loadModel(R"({"trusted": false})");
  EXPECT_FALSE(RecordingPermissions::accessibilityTrusted(*m, false));
  EXPECT_EQ(m->lastTrustPrompt(), false);
  m->setScreenCapture(false, true);
  EXPECT_FALSE(RecordingPermissions::screenRecordingGranted(*m));
  EXPECT_TRUE(RecordingPermissions::requestScreenRecording(*m));
  EXPECT_EQ(m->screenCaptureRequests(), 1);
  RecordingPermissions::openSettings(*m, "Privacy_Accessibility");
  RecordingPermissions::openSettings(*m, "bad anchor");
  EXPECT_EQ(m->openedURLs(),
            (std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"}));
}

TEST(MacCaptureSecureInputProbe, OwnerFromTheSessionDictionary) {
  auto m = loadModel("{}");
  SystemSecureInputProbe probe(m);
  EXPECT_EQ(probe.ownerPID(), std::nullopt);
  struct Case {
    pd::SessionValue value;
    std::optional<int32_t> expected;
  } cases[] = {{412.0, 412}, {0.0, std::nullopt}, {-3.0, std::nullopt}, {std::string("412"), std::nullopt},
               {true, std::nullopt}, {1e12, std::nullopt}};
  for (auto& c : cases) {
    m->setSession(pd::SessionDictionary{{pd::kSessionSecureInputPIDKey, c.value}});
    EXPECT_EQ(probe.ownerPID(), c.expected);
  }
  m->setSession(pd::SessionDictionary{});
  EXPECT_EQ(probe.ownerPID(), std::nullopt);
}
