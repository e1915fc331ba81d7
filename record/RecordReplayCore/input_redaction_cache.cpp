#include "RecordReplayCore/input_redaction_cache.hpp"

#include <algorithm>

namespace rr {
namespace {

using InputPrivacyRedactor::contextOf;
using InputPrivacyRedactor::endsSegment;
using InputPrivacyRedactor::kMaxSegment;

constexpr std::size_t kMaxMemoEntries = 4096;

}  // namespace

const std::string& IncrementalInputRedaction::redacted(const std::string& text) {
  auto it = memo_.find(text);
  if (it != memo_.end()) return it->second;
  if (memo_.size() >= kMaxMemoEntries) memo_.clear();
  return memo_.emplace(text, Redactor::redact(text)).first->second;
}

bool IncrementalInputRedaction::check(const std::vector<std::size_t>& segment, std::size_t step) {
  if (segment.size() < 2) return false;
  std::string joined;
  std::string piecewise;
  for (std::size_t pos : segment) {
    const auto& value = inputs_[pos]->value;
    if (!value) continue;
    joined += *value;
    piecewise += redacted(*value);
  }
  if (redacted(joined) == piecewise) return false;
  for (std::size_t pos : segment) {
    marks_.push_back(Mark{step, pos});
    ++refs_[pos];
  }
  flagsChangedFrom_ = std::min(flagsChangedFrom_, segment.front());
  return true;
}

void IncrementalInputRedaction::step(std::size_t i, WalkState& state) {
  const RecordedEvent& e = *inputs_[i];
  if (e.kind == EventKind::keyboardTextInput) {
    auto context = contextOf(e);
    if (!context) {
      check(state.segment, i);
      state.segment.clear();
      state.context.reset();
      return;
    }
    if (!state.context || !(*state.context == *context)) {
      check(state.segment, i);
      state.segment.clear();
      state.context = std::make_shared<const InputPrivacyRedactor::Context>(std::move(*context));
    }
    state.segment.push_back(i);
    if (check(state.segment, i)) {
      state.segment.clear();
    } else if (state.segment.size() > kMaxSegment) {
      state.segment.erase(state.segment.begin());
    }
  } else if (endsSegment(e.kind)) {
    check(state.segment, i);
    state.segment.clear();
    state.context.reset();
  }
}

void IncrementalInputRedaction::update(const std::vector<SharedEvent>& events, std::size_t unchangedBefore) {
  // The first position whose event is not the one walked last time.
  const std::size_t common = std::min(inputs_.size(), events.size());
  std::size_t p = std::min(unchangedBefore, common);
  while (p < common && inputs_[p] == events[p]) ++p;

  // Undo whatever the walk decided from step p on (the final check included).
  flagsChangedFrom_ = events.size();
  while (!marks_.empty() && marks_.back().step >= p) {
    flagsChangedFrom_ = std::min(flagsChangedFrom_, marks_.back().position);
    --refs_[marks_.back().position];
    marks_.pop_back();
  }
  inputs_.resize(p);
  inputs_.insert(inputs_.end(), events.begin() + static_cast<std::ptrdiff_t>(p), events.end());
  refs_.resize(inputs_.size(), 0);
  if (before_.empty()) before_.push_back(std::make_shared<const WalkState>());
  before_.resize(p + 1);

  auto state = before_[p];
  for (std::size_t i = p; i < inputs_.size(); ++i) {
    const EventKind k = inputs_[i]->kind;
    if (k == EventKind::keyboardTextInput || (endsSegment(k) && (state->context || !state->segment.empty()))) {
      WalkState next = *state;
      step(i, next);
      state = std::make_shared<const WalkState>(std::move(next));
    }
    before_.push_back(state);
  }
  check(state->segment, inputs_.size());
}

}  // namespace rr
