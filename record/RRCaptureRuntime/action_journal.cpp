#include "RRCaptureRuntime/action_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "RecordReplayCore/event_projector.hpp"
#include "RecordReplayCore/redactor.hpp"
#include "base/file_ops.hpp"
#include "base/private_file.hpp"
#include "base/time.hpp"

namespace rr {
namespace {

constexpr std::size_t kMaxIDBytes = 128;
constexpr std::size_t kMaxTransportBytes = 64;
constexpr std::size_t kMaxTextBeforeRedaction = 65'536;
constexpr std::size_t kMaxTextAfterRedaction = 4'096;
constexpr std::size_t kMaxOmittedNames = 32;
constexpr int kMaxDepth = 5;
constexpr int kMaxNodes = 256;
constexpr std::size_t kMaxEntries = 64;
constexpr std::size_t kMaxKeyBytes = 128;
constexpr std::size_t kMaxParameterText = 4'096;
constexpr std::size_t kParameterBytes = 32'768;
constexpr std::size_t kMaxCutoffIDs = 128;
constexpr std::string_view kOversize = "[OMITTED_OVERSIZE]";
constexpr std::string_view kBudget = "[OMITTED_BUDGET]";

std::uint64_t uptimeNs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

bool blankAfterTrim(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                                                              c == '\v' || c == '\f'; });
}

std::string cleanText(const std::string& text) {
  if (text.size() > kMaxTextBeforeRedaction) return std::string(kOversize);
  std::string r = Redactor::redact(text);
  if (r.size() > kMaxTextAfterRedaction) return std::string(kOversize);
  return r;
}

std::optional<std::string> cleanText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return cleanText(*text);
}

struct ParameterBudget {
  int remainingNodes = kMaxNodes;
  std::size_t remainingBytes = kParameterBytes;
  bool exceeded = false;
};

std::string cleanParameterText(const std::string& text, ParameterBudget& b) {
  const std::size_t l = text.size();
  if (l > std::min(b.remainingBytes, kMaxParameterText)) {
    b.exceeded = true;
    return std::string(kOversize);
  }
  b.remainingBytes -= l;
  std::string r = Redactor::redact(text);
  const std::size_t growth = r.size() > l ? r.size() - l : 0;
  if (r.size() > kMaxParameterText || growth > b.remainingBytes) {
    b.exceeded = true;
    return std::string(kOversize);
  }
  b.remainingBytes -= growth;
  return r;
}

RecordedActionValue cleanValue(const RecordedActionValue& v, int depth, ParameterBudget& b);

RecordedActionValue::Object cleanObject(const RecordedActionValue::Object& object, int depth, ParameterBudget& b) {
  RecordedActionValue::Object out;
  if (depth > kMaxDepth || b.remainingNodes <= 0) {
    b.exceeded = true;
    return out;
  }
  if (object.size() > kMaxEntries) b.exceeded = true;
  std::size_t taken = 0;
  for (const auto& [key, value] : object) {  // ascending key order
    if (taken++ == kMaxEntries) break;
    if (b.remainingNodes <= 0) {
      b.exceeded = true;
      break;
    }
    if (key.size() > kMaxKeyBytes) {
      b.exceeded = true;
      continue;
    }
    std::string cleanKey = cleanParameterText(key, b);
    out.insert_or_assign(std::move(cleanKey), cleanValue(value, depth + 1, b));
  }
  return out;
}

RecordedActionValue cleanValue(const RecordedActionValue& v, int depth, ParameterBudget& b) {
  if (depth > kMaxDepth || b.remainingNodes <= 0) {
    b.exceeded = true;
    return RecordedActionValue(std::string(kBudget));
  }
  --b.remainingNodes;
  switch (v.kind()) {
    case RecordedActionValue::Case::string: return RecordedActionValue(cleanParameterText(*v.string(), b));
    case RecordedActionValue::Case::number:
      if (!std::isfinite(*v.number())) {
        b.exceeded = true;
        return RecordedActionValue(nullptr);
      }
      return v;
    case RecordedActionValue::Case::boolean:
    case RecordedActionValue::Case::null: return v;
    case RecordedActionValue::Case::array: {
      const auto& items = *v.array();
      if (items.size() > kMaxEntries) b.exceeded = true;
      RecordedActionValue::Array out;
      for (std::size_t i = 0; i < items.size() && i < kMaxEntries; ++i) {
        if (b.remainingNodes <= 0) {
          b.exceeded = true;
          break;
        }
        out.push_back(cleanValue(items[i], depth + 1, b));
      }
      return RecordedActionValue(std::move(out));
    }
    case RecordedActionValue::Case::object: return RecordedActionValue(cleanObject(*v.object(), depth, b));
  }
  return v;
}

}  // namespace

RecordingActionJournal::RecordingActionJournal(std::size_t maxQueuedItems, std::size_t maxQueuedBytes,
                                               std::size_t maxPendingActions, LineWriter writer)
    : writer_(platform::Queue::serial(platform::queueLabel("action-journal"))), maxQueuedItems_(maxQueuedItems),
      maxQueuedBytes_(maxQueuedBytes), maxPendingActions_(maxPendingActions), lineWriter_(std::move(writer)) {
  if (maxQueuedItems < 1 || maxQueuedBytes < 1 || maxPendingActions < 1) std::abort();
}

RecordingActionJournal::~RecordingActionJournal() { drain(); }

base::Result<void> RecordingActionJournal::appendLine(const std::string& path, const std::string& line) {
  return appendLine(path, line, base::FileOps::system());
}

base::Result<void> RecordingActionJournal::appendLine(const std::string& path, const std::string& line,
                                                      base::FileOps& ops) {
  int fd = ops.open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) return base::posixError(errno, "open " + path);
  struct stat st {};
  const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  ssize_t n = ::write(fd, line.data(), line.size());
  int err = errno;
  if (n >= 0 && static_cast<std::size_t>(n) == line.size()) {
    ::close(fd);
    return {};
  }
  if (n > 0 && before >= 0) {
    // Cut the partial line back off so the next line starts on a line of its own.
    int r = ::ftruncate(fd, before);
    (void)r;
    err = ENOSPC;
  }
  ::close(fd);
  return base::posixError(n < 0 ? err : ENOSPC, "write " + path);
}

RecordedAction RecordingActionJournal::makeLine(const Session& s, RecordedAction::Phase phase) const {
  RecordedAction a;
  a.recordingID = s.id;
  a.timestampMs = base::nowMs();
  a.monotonicNs = uptimeNs();
  a.phase = phase;
  return a;
}

base::Result<void> RecordingActionJournal::beginSession(const SessionMeta& meta, const SessionStore& store,
                                                        const RecordFilter& filter,
                                                        const std::optional<base::Uuid>& taskID) {
  {
    std::lock_guard<std::mutex> lk(lock_);
    if (active_) return base::fail(std::string(kAlreadyRecording));
  }
  auto dir = store.directory(meta.id);
  if (!dir) return base::fail(std::string(kUnavailable));
  auto s = std::make_shared<Session>();
  s->id = meta.id;
  s->generation = base::Uuid::random();
  s->url = (*dir / kActionsFileName).string();
  s->filter = filter;
  s->taskID = taskID;
  auto folder = base::FolderFileOps::open(dir->string());
  if (!folder) return base::fail(std::string(kUnavailable));
  s->folder = std::move(*folder);
  int fd = s->folder->open(s->url, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail(std::string(kUnavailable));
  ::close(fd);
  std::lock_guard<std::mutex> lk(lock_);
  if (active_) return base::fail(std::string(kAlreadyRecording));
  active_ = s;
  recent_.push_back(s);
  if (recent_.size() > kRememberedSessions) recent_.erase(recent_.begin());
  return {};
}

std::shared_ptr<RecordingActionJournal::Ticket> RecordingActionJournal::begin(const std::string& actionID,
                                                                              const RecordedActionClient& client,
                                                                              const std::string& tool,
                                                                              const std::optional<base::Uuid>& taskID) {
  std::lock_guard<std::mutex> lk(lock_);
  auto s = active_;
  if (!s || s->closed) return nullptr;
  if (s->taskID && taskID != s->taskID) return nullptr;
  if (blankAfterTrim(actionID) || blankAfterTrim(client.id) || blankAfterTrim(client.transport) ||
      blankAfterTrim(tool) || actionID.size() > kMaxIDBytes || client.id.size() > kMaxIDBytes ||
      tool.size() > kMaxIDBytes || client.transport.size() > kMaxTransportBytes ||
      s->pending.size() >= maxPendingActions_) {
    dropLocked(s);
    return nullptr;
  }
  auto ticket = std::make_shared<Ticket>();
  ticket->token = base::Uuid::random();
  ticket->generation = s->generation;
  ticket->actionID = cleanText(actionID);
  ticket->recordingID = s->id;

  RecordedAction line = makeLine(*s, RecordedAction::Phase::accepted);
  line.actionID = ticket->actionID;
  RecordedActionClient c;
  c.id = cleanText(client.id);
  c.transport = cleanText(client.transport);
  c.name = cleanText(client.name);
  c.version = cleanText(client.version);
  line.client = c;
  line.tool = cleanText(tool);
  if (!queueLocked(s, std::move(line))) return nullptr;
  s->pending[ticket->token.text()] = Pending{ticket->actionID, false, false};
  ++s->actionCount;
  return ticket;
}

std::shared_ptr<RecordingActionJournal::Session> RecordingActionJournal::activeFor(const Ticket& ticket) {
  auto s = active_;
  if (!s || s->closed || s->generation != ticket.generation || s->id != ticket.recordingID) return nullptr;
  return s;
}

void RecordingActionJournal::started(const Ticket& ticket, const std::optional<RecordedActionTarget>& target,
                                     const RecordedAction::Parameters& parameters,
                                     const std::vector<std::string>& omitted) {
  std::lock_guard<std::mutex> lk(lock_);
  auto s = activeFor(ticket);
  if (!s) return;
  auto it = s->pending.find(ticket.token.text());
  if (it == s->pending.end() || it->second.started) return;

  bool excluded = false;
  bool secure = false;
  if (target) {
    EventApp app{target->app, std::nullopt};
    EventWindow window{target->windowTitle, target->url};
    excluded = !(s->filter.disposition(target->pid, app, window) == RecordDisposition::record());
    if (excluded && s->actionCount > 0) --s->actionCount;
    secure = target->secureInput || target->role == "AXSecureTextField";
  }
  it->second.started = true;
  it->second.hidesContent = excluded || secure;

  std::vector<std::string> names;
  for (std::size_t i = 0; i < omitted.size() && i < kMaxOmittedNames; ++i) names.push_back(cleanText(omitted[i]));
  if (excluded) names.emplace_back("target_excluded");
  if (secure) names.emplace_back("secure_input");

  RecordedAction line = makeLine(*s, RecordedAction::Phase::started);
  line.actionID = it->second.actionID;
  if (!it->second.hidesContent) {
    ParameterBudget budget;
    auto cleaned = cleanObject(parameters, 0, budget);
    if (budget.exceeded) names.emplace_back("parameter_limits");
    if (!cleaned.empty()) line.parameters = std::move(cleaned);
  }
  if (target && !excluded) {
    RecordedActionTarget t;
    if (secure) {
      t.app = cleanText(target->app);
      t.role = cleanText(target->role);
      t.resolution = cleanText(target->resolution);
      t.windowID = target->windowID;
      t.elementIndex = target->elementIndex;
      t.pid = target->pid;
      t.secureInput = true;
    } else {
      t.app = cleanText(target->app);
      t.appName = cleanText(target->appName);
      t.windowID = target->windowID;
      t.windowTitle = cleanText(target->windowTitle);
      t.snapshotID = cleanText(target->snapshotID);
      t.elementIndex = target->elementIndex;
      t.role = cleanText(target->role);
      t.identifier = cleanText(target->identifier);
      t.name = cleanText(target->name);
      t.description = cleanText(target->description);
      t.placeholder = cleanText(target->placeholder);
      t.resolution = cleanText(target->resolution);
      t.secureInput = target->secureInput;
      t.url = cleanText(EventProjector::redactURL(target->url));
      t.pid = target->pid;
    }
    line.target = std::move(t);
  }
  if (!names.empty()) line.omitted = std::move(names);
  queueLocked(s, std::move(line));
}

void RecordingActionJournal::finish(const Ticket& ticket, const RecordedActionOutcome& outcome) {
  std::lock_guard<std::mutex> lk(lock_);
  auto s = activeFor(ticket);
  if (!s) return;
  auto it = s->pending.find(ticket.token.text());
  if (it == s->pending.end()) return;
  Pending p = it->second;
  s->pending.erase(it);
  RecordedAction line = makeLine(*s, RecordedAction::Phase::finished);
  line.actionID = p.actionID;
  RecordedActionOutcome o;
  o.ok = outcome.ok;
  o.verified = outcome.verified;
  o.cancelRequested = outcome.cancelRequested;
  o.userIntervened = outcome.userIntervened;
  o.foregroundChanged = outcome.foregroundChanged;
  o.windowID = outcome.windowID;
  if (!p.hidesContent) {
    o.effect = cleanText(outcome.effect);
    o.backend = cleanText(outcome.backend);
    o.error = cleanText(outcome.error);
    o.verificationRequired = cleanText(outcome.verificationRequired);
  }
  line.outcome = o;
  queueLocked(s, std::move(line));
}

bool RecordingActionJournal::queueLocked(const std::shared_ptr<Session>& s, RecordedAction line) {
  auto encoded = line.encodeLine();
  const std::size_t size = encoded ? encoded->size() : 0;
  if (!encoded || size > kMaxLineBytes || size > maxQueuedBytes_ || s->queuedItems >= maxQueuedItems_ ||
      s->queuedBytes + size > maxQueuedBytes_) {
    dropLocked(s);
    return false;
  }
  ++s->queuedItems;
  s->queuedBytes += size;
  writer_.async([this, s, line = std::move(line), size]() mutable {
    writeLine(s, std::move(line));
    std::lock_guard<std::mutex> lk(lock_);
    --s->queuedItems;
    s->queuedBytes -= size;
  });
  return true;
}

void RecordingActionJournal::dropLocked(const std::shared_ptr<Session>& s) {
  ++s->dropped;
  if (!s->warning) s->warning = std::string(kOverflowWarning);
  if (s->gapQueued) return;
  s->gapQueued = true;
  writer_.async([this, s] {
    std::int64_t count;
    {
      std::lock_guard<std::mutex> lk(lock_);
      count = s->dropped;
      s->dropped = 0;
      s->gapQueued = false;
    }
    RecordedAction gap = makeLine(*s, RecordedAction::Phase::gap);
    gap.omitted = std::vector<std::string>{"journal_overflow"};
    gap.droppedCount = count;
    writeLine(s, std::move(gap));
  });
}

void RecordingActionJournal::setIOWarningLocked(Session& s) { s.warning = std::string(kIOWarning); }

void RecordingActionJournal::writeLine(const std::shared_ptr<Session>& s, RecordedAction line) {
  {
    std::lock_guard<std::mutex> lk(lock_);
    if (s->discard) return;
  }
  line.sequence = ++s->sequence;
  auto encoded = line.encodeLine();
  base::Result<void> written = !encoded      ? base::Result<void>(encoded.failure())
                               : lineWriter_ ? lineWriter_(s->url, *encoded)
                                             : appendLine(s->url, *encoded, *s->folder);
  if (!written) {
    std::lock_guard<std::mutex> lk(lock_);
    setIOWarningLocked(*s);
  }
}

bool RecordingActionJournal::endSession(const std::string& sessionID, bool discard) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard<std::mutex> lk(lock_);
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
      if ((*it)->id == sessionID) {
        s = *it;
        break;
      }
    }
    if (!s) return true;
    s->discard = s->discard || discard;
    if (s->discard) s->actionCount = 0;
    if (!s->closed) {
      s->closed = true;
      if (active_ == s) active_.reset();
      std::vector<std::string> ids;
      for (const auto& [token, pending] : s->pending) ids.push_back(pending.actionID);
      std::sort(ids.begin(), ids.end());
      const auto count = static_cast<std::int64_t>(ids.size());
      if (ids.size() > kMaxCutoffIDs) ids.resize(kMaxCutoffIDs);
      s->pending.clear();
      RecordedAction cutoff = makeLine(*s, RecordedAction::Phase::cutoff);
      cutoff.unfinishedActionIDs = std::move(ids);
      cutoff.unfinishedActionCount = count;
      writer_.async([this, s, cutoff = std::move(cutoff)]() mutable { writeLine(s, std::move(cutoff)); });
    }
  }
  bool ok = true;
  writer_.sync([&] {
    bool discarded;
    {
      std::lock_guard<std::mutex> lk(lock_);
      discarded = s->discard;
    }
    if (!discarded) return;
    if (!base::writePrivateFile(s->url, "", *s->folder)) {
      std::lock_guard<std::mutex> lk(lock_);
      setIOWarningLocked(*s);
      ok = false;
    }
  });
  return ok;
}

std::optional<RecordingActionJournal::SessionInfo> RecordingActionJournal::sessionInfo(const std::string& sessionID) {
  std::lock_guard<std::mutex> lk(lock_);
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
    if ((*it)->id == sessionID) return SessionInfo{(*it)->url, (*it)->actionCount};
  }
  return std::nullopt;
}

std::optional<std::string> RecordingActionJournal::lastWarning(const std::string& sessionID) {
  std::lock_guard<std::mutex> lk(lock_);
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
    if ((*it)->id == sessionID) return (*it)->warning;
  }
  return std::nullopt;
}

void RecordingActionJournal::drain() {
  writer_.sync([] {});
}

}  // namespace rr
