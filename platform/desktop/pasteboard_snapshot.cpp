#include "platform/desktop/file_manager.hpp"

namespace platform::desktop {
namespace {

struct ItemsSnapshot final : PasteboardSnapshot {
  std::vector<PasteboardItem> items;
  bool empty() const override { return items.empty(); }
};

}  // namespace

std::unique_ptr<PasteboardSnapshot> Pasteboard::snapshot(std::chrono::steady_clock::time_point) {
  auto s = std::make_unique<ItemsSnapshot>();
  s->items = items().value_or(std::vector<PasteboardItem>{});
  return s;
}

void Pasteboard::restore(const PasteboardSnapshot& snapshot,
                         const std::vector<std::pair<std::string, std::string>>& appended) {
  const auto* held = dynamic_cast<const ItemsSnapshot*>(&snapshot);
  if (!held) return;
  std::vector<PasteboardItem> items = held->items;
  for (auto& item : items) item.pairs.insert(item.pairs.end(), appended.begin(), appended.end());
  writeObjects(items);
}

}  // namespace platform::desktop
