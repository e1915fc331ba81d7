#include "MacCapture/ax_selection_reader.hpp"

#include <gtest/gtest.h>

#include "desktop_fixture.hpp"

using namespace rr;
using namespace rrtest;
namespace pd = platform::desktop;

namespace {

std::string rows(int n, const std::string& prefix) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    out += R"({"id":")" + prefix + std::to_string(i) + R"(","AXRole":"AXRow","AXTitle":"Row )" + std::to_string(i) + R"("})";
  }
  return out;
}

std::string ids(int n, const std::string& prefix) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ",\"" : "\"") + prefix + std::to_string(i) + "\"";
  return out;
}

std::shared_ptr<pd::DesktopModel> desk() {
  std::string longLabel(200, 'L');
  return loadModel(R"({"apps":[{"pid":101,"bundleIdentifier":"com.google.Chrome","windows":[
    {"id":"w","AXRole":"AXWindow","windowNumber":5,"children":[
      {"id":"field","AXRole":"AXTextField","AXTitle":"Title","AXDescription":"Desc","AXSelectedText":"  ",
       "AXSelectedTextRange":{"range":[3,2]}},
      {"id":"pw","AXRole":"AXTextField","AXSubrole":"AXSecureTextField","AXSelectedText":"hunter2",
       "AXSelectedTextRange":{"range":[0,7]}},
      {"id":"odd","AXRole":"AXTextArea","AXSelectedText":5,"AXSelectedTextRange":{"range":[1,0]}},
      {"id":"table","AXRole":"AXTable","AXSelectedRows":{"elements":[)" + ids(25, "r") + R"(]},"children":[)" + rows(25, "r") + R"(]},
      {"id":"outline","AXRole":"AXOutline","AXSelectedRows":{"elements":["a","b","c","long"]},"children":[
        {"id":"a","AXRole":"AXRow","children":[{"AXRole":"AXCell","children":[{"AXRole":"AXStaticText","AXValue":"two down"}]}]},
        {"id":"b","AXRole":"AXRow","children":[{"AXRole":"AXCell","children":[{"AXRole":"AXGroup","children":[
          {"AXRole":"AXStaticText","AXValue":"three down"}]}]}]},
        {"id":"c","AXRole":"AXRow","AXTitle":"Title first","AXDescription":"desc"},
        {"id":"long","AXRole":"AXRow","AXTitle":")" + longLabel + R"("}]},
      {"id":"empty","AXRole":"AXList","AXSelectedChildren":{"elements":[]}},
      {"id":"menu","AXRole":"AXMenu","AXSelectedChildren":{"elements":["field"]}}]}]}]})");
}

}  // namespace

TEST(MacCaptureSelectionReader, TextSelectionsAndFocus) {
  auto m = desk();
  AXSelectionReader reader(readerFor(m), nullptr, [](int32_t) { return true; });
  auto e = reader.event(el(m, "field"), 101, true, 42);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, EventKind::selectionChanged);
  EXPECT_EQ(e->value, "  ");  // as read, not trimmed
  EXPECT_EQ(e->selectedRange, (TextRange{3, 2}));
  EXPECT_EQ(e->target->title, "Desc");
  EXPECT_EQ(e->target->windowID, 5u);
  EXPECT_EQ(e->timestampMs, 42);
  auto secure = reader.event(el(m, "pw"), 101, true, 1);
  ASSERT_TRUE(secure);
  EXPECT_FALSE(secure->value);
  EXPECT_FALSE(secure->selectedRange);
  auto odd = reader.event(el(m, "odd"), 101, true, 1);
  EXPECT_FALSE(odd->value);
  EXPECT_EQ(odd->selectedRange, (TextRange{1, 0}));
  auto focus = reader.event(el(m, "field"), 101, false, 1);
  EXPECT_FALSE(focus->value);
  EXPECT_EQ(focus->target->role, "AXTextField");
  EXPECT_FALSE(reader.event(el(m, "field"), 202, true, 1));
  m->onRead("field", 2, [](pd::DesktopModel& d) { d.setAttribute("field", "AXTitle", AXValue("Renamed")); });
  EXPECT_FALSE(reader.event(el(m, "field"), 101, true, 1));
}

TEST(MacCaptureSelectionReader, SelectedItems) {
  auto m = desk();
  AXSelectionReader reader(readerFor(m));
  auto table = reader.itemsEvent(el(m, "table"), 101, 7);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->selectedItems->size(), 21u);
  EXPECT_EQ(table->selectedItems->front(), "Row 0");
  EXPECT_EQ(table->selectedItems->back(), "[+5 more]");
  auto outline = reader.itemsEvent(el(m, "outline"), 101, 7);
  ASSERT_TRUE(outline);
  EXPECT_EQ(*outline->selectedItems,
            (std::vector<std::string>{"two down", "Title first", std::string(120, 'L'), "[+1 more]"}));
  auto empty = reader.itemsEvent(el(m, "empty"), 101, 7);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->selectedItems->empty());
  EXPECT_FALSE(reader.itemsEvent(el(m, "menu"), 101, 7));
  EXPECT_FALSE(reader.itemsEvent(el(m, "field"), 101, 7));  // no selection attributes
}

TEST(MacCaptureSelectionReader, BrowserTargetsWithoutWindowNumberHaveNoAddress) {
  auto m = desk();
  m->setWindowNumber("w", std::nullopt);
  AXSelectionReader reader(readerFor(m), nullptr, [](int32_t) { return true; });
  auto e = reader.event(el(m, "field"), 101, false, 1);
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->target->windowID);
  EXPECT_FALSE(e->target->webAreaURL);
}
