#pragma once
// Test helpers: a scripted desktop and a system reader over it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MacCapture/ax_reading.hpp"
#include "platform/desktop/desktop_model.hpp"

namespace rrtest {

inline std::shared_ptr<platform::desktop::DesktopModel> loadModel(const std::string& json) {
  auto m = platform::desktop::DesktopModel::load(json);
  if (!m.ok()) ADD_FAILURE() << m.error();
  return m.ok() ? *m : nullptr;
}

inline std::shared_ptr<platform::desktop::DesktopModel> loadFixture(const std::string& name) {
  auto m = platform::desktop::DesktopModel::loadFile(std::string(VEXA_TEST_DIR) + "/fixtures/" + name);
  if (!m.ok()) ADD_FAILURE() << m.error();
  return m.ok() ? *m : nullptr;
}

inline std::shared_ptr<rr::SystemAXReader> readerFor(const std::shared_ptr<platform::desktop::DesktopModel>& m) {
  return std::make_shared<rr::SystemAXReader>(m, m);
}

inline rr::AXElement el(const std::shared_ptr<platform::desktop::DesktopModel>& m, const std::string& id) {
  return rr::AXElement{m->element(id)};
}

}  // namespace rrtest
