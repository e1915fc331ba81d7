#include "MacCapture/recording_permissions.hpp"

#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "base/url.hpp"
#include "platform/desktop/property_list.hpp"

namespace rr {

namespace pd = platform::desktop;

bool RecordingPermissions::accessibilityTrusted(pd::AccessibilityBackend& ax, bool prompt) { return ax.isProcessTrusted(prompt); }
bool RecordingPermissions::screenRecordingGranted(pd::ScreenCaptureAccess& access) { return access.preflight(); }
bool RecordingPermissions::requestScreenRecording(pd::ScreenCaptureAccess& access) { return access.request(); }

void RecordingPermissions::openSettings(pd::Workspace& workspace, const std::string& anchor) {
  std::string text = std::string(kSettingsURLPrefix) + anchor;
  if (!base::parseUrl(text)) return;
  workspace.openURL(text);
}

std::string_view RecordingAuthorization::rawValue(Status status) {
  switch (status) {
    case Status::granted: return "granted";
    case Status::denied: return "denied";
    case Status::unknown: break;
  }
  return "unknown";
}

std::optional<RecordingAuthorization::Status> RecordingAuthorization::statusFromRaw(std::string_view raw) {
  if (raw == "granted") return Status::granted;
  if (raw == "denied") return Status::denied;
  if (raw == "unknown") return Status::unknown;
  return std::nullopt;
}

namespace {

// Closes the statement and the database on every path.
struct Database {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  ~Database() {
    if (stmt) sqlite3_finalize(stmt);
    if (db) sqlite3_close(db);
  }
};

constexpr const char* kQuery =
    "SELECT auth_value, csreq FROM access WHERE service = 'kTCCServiceAccessibility' "
    "AND indirect_object_identifier = 'UNUSED' "
    "AND ((client = ?1 AND client_type = 0) OR (client = ?2 AND client_type = 1)) LIMIT 2";

}  // namespace

RecordingAuthorization::Status RecordingAuthorization::accessibility(const std::string& bundlePath,
                                                                     const std::string& databasePath,
                                                                     const std::function<Status()>& unavailableDatabase,
                                                                     pd::CodeSigning& signing) {
  auto bundle = pd::openBundle(bundlePath);
  if (!bundle || !bundle->identifier || !bundle->executablePath) return Status::unknown;
  pd::StaticCode code;
  if (signing.createStaticCode(bundlePath, 0, code) != pd::secerr::success) return Status::unknown;
  if (signing.checkValidity(code, pd::secflags::checkNoResources, nullptr) != pd::secerr::success) return Status::unknown;
  pd::SigningIdentifier identifier;
  if (signing.copySigningIdentifier(code, pd::secflags::signingInformation, identifier) != pd::secerr::success)
    return Status::unknown;
  auto* signedId = identifier ? std::get_if<std::string>(&*identifier) : nullptr;
  if (!signedId || *signedId != *bundle->identifier) return Status::unknown;

  Database d;
  if (sqlite3_open_v2(databasePath.c_str(), &d.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    if (d.db) sqlite3_close(d.db);
    d.db = nullptr;
    return unavailableDatabase();
  }
  sqlite3_busy_timeout(d.db, 500);
  if (sqlite3_prepare_v2(d.db, kQuery, -1, &d.stmt, nullptr) != SQLITE_OK || !d.stmt) return Status::unknown;
  if (sqlite3_bind_text(d.stmt, 1, bundle->identifier->c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
      sqlite3_bind_text(d.stmt, 2, bundle->executablePath->c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
    return Status::unknown;
  int step = sqlite3_step(d.stmt);
  if (step == SQLITE_DONE) return Status::denied;
  if (step != SQLITE_ROW) return Status::unknown;
  if (sqlite3_column_type(d.stmt, 0) != SQLITE_INTEGER) return Status::unknown;
  int64_t auth = sqlite3_column_int64(d.stmt, 0);
  std::optional<std::vector<uint8_t>> requirement;
  if (sqlite3_column_type(d.stmt, 1) == SQLITE_BLOB) {
    int size = sqlite3_column_bytes(d.stmt, 1);
    auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(d.stmt, 1));
    if (size >= 1 && size <= 16384 && data) requirement = std::vector<uint8_t>(data, data + size);
  }
  if (sqlite3_step(d.stmt) != SQLITE_DONE) return Status::unknown;
  if (auth == 0 || auth == 1) return Status::denied;
  if (auth != 2 || !requirement) return Status::unknown;
  pd::CodeRequirement req;
  if (signing.createRequirement(*requirement, 0, req) != pd::secerr::success) return Status::unknown;
  int check = signing.checkValidity(code, pd::secflags::checkNoResources, &req);
  if (check == pd::secerr::success) return Status::granted;
  if (check == pd::secerr::requirementFailed) return Status::denied;
  return Status::unknown;
}

std::optional<int32_t> SystemSecureInputProbe::ownerPID() const {
  auto dict = session_->currentDictionary();
  if (!dict) return std::nullopt;
  auto it = dict->find(pd::kSessionSecureInputPIDKey);
  if (it == dict->end()) return std::nullopt;
  auto* number = std::get_if<double>(&it->second);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  double value = std::trunc(*number);
  if (value <= 0 || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace rr
