#include "RecordReplayCore/event_projector.hpp"

#include <unordered_set>

#include "RecordReplayCore/redactor.hpp"
#include "base/time.hpp"
#include "base/url.hpp"

namespace rr::EventProjector {

namespace {

std::optional<EventTarget> redactedTarget(const std::optional<TargetIdentity>& identity) {
  if (!identity) return std::nullopt;
  auto t = identity->persisted();
  if (!t) return std::nullopt;
  t->role = Redactor::redact(t->role);
  t->identifier = Redactor::redact(t->identifier);
  t->subrole = Redactor::redact(t->subrole);
  t->description = Redactor::redact(t->description);
  t->placeholder = Redactor::redact(t->placeholder);
  return t;
}

std::optional<EventWindow> redactedWindow(const std::optional<EventWindow>& window) {
  if (!window) return std::nullopt;
  EventWindow w;
  w.title = Redactor::redact(window->title);
  w.url = Redactor::redact(redactURL(window->url));
  return w;
}

std::optional<std::vector<std::string>> redactedList(const std::optional<std::vector<std::string>>& items) {
  if (!items) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const auto& s : *items) out.push_back(Redactor::redact(s));
  return out;
}

BrowserEvidence redactedBrowser(BrowserEvidence b) {
  b.url = Redactor::redact(redactURL(b.url));
  b.title = Redactor::redact(b.title);
  b.key = Redactor::redact(b.key);
  b.browserProduct = Redactor::redact(b.browserProduct);
  b.visibility = Redactor::redact(b.visibility);
  if (b.reason) b.reason = BrowserEvidence::diagnosticCode(b.reason);
  if (b.target) {
    b.target->role = Redactor::redact(b.target->role);
    b.target->name = Redactor::redact(b.target->name);
    b.target->selector = Redactor::redact(b.target->selector);
    b.target->placeholder = Redactor::redact(b.target->placeholder);
  }
  if (b.mouse) {
    b.mouse->button = Redactor::redact(b.mouse->button);
    b.mouse->modifiers = redactedList(b.mouse->modifiers);
  }
  if (b.input) {
    b.input->valueMode = Redactor::redact(b.input->valueMode);
    b.input->value = b.input->secureInput ? std::nullopt : Redactor::redact(b.input->value);
    b.input->inputType = Redactor::redact(b.input->inputType);
  }
  if (b.dom) {
    b.dom->format = Redactor::redact(b.dom->format);
    b.dom->text = Redactor::redact(b.dom->text);
  }
  return b;
}

TargetIdentity identityOf(const EventTarget& t) {
  TargetIdentity id;
  id.role = t.role;
  id.identifier = t.identifier;
  id.subrole = t.subrole;
  id.placeholder = t.placeholder;
  id.title = t.description;
  return id;
}

std::optional<TargetIdentity> identityOf(const std::optional<EventTarget>& t) {
  if (!t) return std::nullopt;
  return identityOf(*t);
}

}  // namespace

bool isSensitiveQueryName(std::string_view lower) {
  static const std::unordered_set<std::string_view> names = {
      "access_token", "api_key", "apikey", "authorization", "code",     "id_token",  "jwt",
      "key",          "password", "refresh_token", "secret", "session", "signature", "token",
  };
  return names.count(lower) > 0;
}

std::optional<std::string> redactURL(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto parts = base::parseUrl(*text);
  if (!parts) return text;
  parts->user.reset();
  parts->password.reset();
  if (parts->query) {
    auto items = base::splitQuery(*parts->query);
    for (auto& item : items) {
      std::string name = base::percentDecode(item.name);
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (isSensitiveQueryName(name)) item.value = base::encodeQueryComponent(kRedactedQueryValue);
    }
    parts->query = base::joinQuery(items);
  }
  return base::buildUrl(*parts);
}

std::string formatEventDate(int64_t ms) { return base::formatIsoMs(ms); }

std::optional<int64_t> parseEventDate(std::string_view text) { return base::parseIsoMs(text, base::IsoFraction::Optional); }

PersistedEvent project(const RecordedEvent& e) {
  PersistedEvent p;
  p.schemaVersion = PersistedEvent::schemaVersionCurrent;
  p.id = e.id;
  p.timestamp = formatEventDate(e.timestampMs);
  p.kind = e.kind == EventKind::mouseDoubleClick ? EventKind::mouseClick : e.kind;
  p.app = e.app;
  p.window = redactedWindow(e.window);
  if (e.ax) p.ax = AXPayload{e.ax->mode, Redactor::redact(e.ax->text)};

  const std::optional<EventTarget> target = redactedTarget(e.target);
  switch (e.kind) {
    case EventKind::mouseClick:
    case EventKind::mouseContextMenu:
    case EventKind::mouseDoubleClick: {
      PersistedMouse m;
      m.button = e.mouseButton;
      m.clickCount = e.clickCount;
      if (e.kind == EventKind::mouseDoubleClick && (!e.clickCount || *e.clickCount < 3)) m.clickCount = 2;
      m.modifiers = e.mouseModifiers;
      m.target = target;
      m.offset = e.pointerOffset;
      p.mouse = m;
      break;
    }
    case EventKind::mouseDrag: {
      PersistedMouse m;
      m.button = e.mouseButton;
      m.modifiers = e.mouseModifiers;
      m.origin = PersistedDragEndpoint{target, std::nullopt, std::nullopt};
      if (e.dragDestination) {
        m.destination = PersistedDragEndpoint{redactedTarget(e.dragDestination->target), e.dragDestination->app,
                                              redactedWindow(e.dragDestination->window)};
      }
      m.offset = e.pointerOffset;
      p.mouse = m;
      break;
    }
    case EventKind::keyboardTextInput: {
      PersistedKeyboard k;
      if (e.secureInput.value_or(false)) k.secureInput = true;
      else k.text = Redactor::redact(e.value);
      k.target = target;
      p.keyboard = k;
      break;
    }
    case EventKind::keyboardSubmit:
    case EventKind::keyboardShortcut: {
      PersistedKeyboard k;
      k.keyEquivalent = e.key;
      k.modifiers = e.keyboardModifiers;
      k.target = target;
      p.keyboard = k;
      break;
    }
    case EventKind::selectionChanged: {
      PersistedSelection s;
      s.selectedText = Redactor::redact(e.value);
      s.selectedRange = e.selectedRange;
      s.selectedItems = redactedList(e.selectedItems);
      s.target = target;
      p.selection = s;
      break;
    }
    case EventKind::debugError:
      p.diagnostic = PersistedDiagnostic{e.key.value_or("unknown"), Redactor::redact(e.value)};
      break;
    default: break;
  }
  if (e.noise) p.noise = true;
  p.surface = e.surface ? *e.surface : surface::classify(e.app, e.window);
  if (e.browser) p.browser = redactedBrowser(*e.browser);
  return p;
}

base::Result<RecordedEvent> restore(const PersistedEvent& p) {
  auto ms = parseEventDate(p.timestamp);
  if (!ms) return base::fail(EventProjectionError{EventProjectionError::Kind::invalidTimestamp, p.timestamp}.description());
  RecordedEvent e;
  e.id = p.id;
  e.timestampMs = *ms;
  e.kind = p.kind;
  e.source = p.browser ? EventSource::browser : EventSource::unknown;
  if (p.mouse && p.mouse->target) e.target = identityOf(*p.mouse->target);
  else if (p.mouse && p.mouse->origin && p.mouse->origin->target) e.target = identityOf(*p.mouse->origin->target);
  else if (p.keyboard && p.keyboard->target) e.target = identityOf(*p.keyboard->target);
  else if (p.selection && p.selection->target) e.target = identityOf(*p.selection->target);
  e.app = p.app;
  e.window = p.window;
  e.ax = p.ax;
  if (p.keyboard && p.keyboard->text) e.value = p.keyboard->text;
  else if (p.selection && p.selection->selectedText) e.value = p.selection->selectedText;
  else if (p.diagnostic) e.value = p.diagnostic->message;
  if (p.keyboard && p.keyboard->keyEquivalent) e.key = p.keyboard->keyEquivalent;
  else if (p.diagnostic) e.key = p.diagnostic->code;
  if (p.mouse) {
    e.mouseButton = p.mouse->button;
    e.clickCount = p.mouse->clickCount;
    e.mouseModifiers = p.mouse->modifiers;
    e.pointerOffset = p.mouse->offset;
    if (p.mouse->destination)
      e.dragDestination =
          DragEndpoint{identityOf(p.mouse->destination->target), p.mouse->destination->app, p.mouse->destination->window};
  }
  if (p.keyboard) {
    e.keyboardModifiers = p.keyboard->modifiers;
    e.secureInput = p.keyboard->secureInput;
  }
  e.noise = p.noise.value_or(false);
  e.surface = p.surface;
  if (p.selection) {
    e.selectedItems = p.selection->selectedItems;
    e.selectedRange = p.selection->selectedRange;
  }
  e.browser = p.browser;
  return e;
}

}  // namespace rr::EventProjector
