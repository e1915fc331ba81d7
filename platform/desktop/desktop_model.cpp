#include "platform/desktop/desktop_model.hpp"

#include <fstream>
#include <sstream>

#include "platform/desktop/desktop_model_state.hpp"

namespace platform::desktop {

DesktopModel::DesktopModel() : s_(std::make_unique<State>()) {}
DesktopModel::~DesktopModel() = default;

base::Result<std::shared_ptr<DesktopModel>> DesktopModel::load(std::string_view json) {
  auto parsed = base::json::parse(json);
  if (!parsed) return base::fail("desktop model: " + parsed.error());
  std::shared_ptr<DesktopModel> model(new DesktopModel());
  try {
    model::loadFixture(*model->s_, *parsed);
  } catch (const std::exception& e) {
    return base::fail(std::string("desktop model: ") + e.what());
  }
  return model;
}

base::Result<std::shared_ptr<DesktopModel>> DesktopModel::loadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail("desktop model: cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return load(ss.str());
}

AppKitModel& DesktopModel::appKit() { return *s_->appKit; }
NotificationCenterModel& DesktopModel::notificationCenter() { return *s_->notifications; }

}  // namespace platform::desktop
