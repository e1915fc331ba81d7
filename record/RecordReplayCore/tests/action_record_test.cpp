#include "RecordReplayCore/action_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/json_read.hpp"

namespace rr {
namespace {

using Phase = RecordedAction::Phase;
using V = RecordedActionValue;

RecordedAction minimal(Phase phase = Phase::accepted) {
  return RecordedAction("REC-1", 1, 1700000000123, 5000000000, phase, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt);
}

RecordedAction full() {
  RecordedActionClient client{"client-1", "stdio", "Agent", "1.2.3", std::nullopt};
  RecordedActionTarget target{"com.example.app", "Example", 88, "Main/Window", "snap-1", 4,
                              "AXButton", "save", "Save", "Saves", "Name", "hit_test", false,
                              "https://example.com/a", 412};
  RecordedActionOutcome outcome{true, false, "clicked", "ax", "none", "screenshot", true, false,
                                true, 91};
  RecordedAction::Parameters params{
      {"text", V("a/b \"q\" ✓")},
      {"count", V(3.0)},
      {"ratio", V(0.1)},
      {"flag", V(true)},
      {"nested", V(V::Object{{"z", V(nullptr)}, {"A", V(V::Array{V(1), V("x"), V()})}})},
      {"Key", V(-2.5e300)},
  };
  return RecordedAction("REC-2", std::numeric_limits<std::uint64_t>::max(), INT64_MIN,
                        std::numeric_limits<std::uint64_t>::max() - 1, Phase::started, "act-7",
                        client, "click", target, params, std::vector<std::string>{"secure_input"},
                        outcome, std::vector<std::string>{"a", "b"}, 2, 0);
}

TEST(RecordedAction, MinimalRecordWritesSixKeysInOrder) {
  auto line = minimal().encodeLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(*line,
            "{\"monotonicNs\":5000000000,\"phase\":\"accepted\",\"recordingID\":\"REC-1\","
            "\"schemaVersion\":1,\"sequence\":1,\"timestampMs\":1700000000123}\n");
}

TEST(RecordedAction, FullRecordKeyOrderAndRoundTrip) {
  const RecordedAction a = full();
  auto text = a.encode();
  ASSERT_TRUE(text) << text.error();
  const std::string expectedKeys[] = {
      "\"actionID\"", "\"client\"", "\"droppedCount\"", "\"monotonicNs\"", "\"omitted\"",
      "\"outcome\"", "\"parameters\"", "\"phase\"", "\"recordingID\"", "\"schemaVersion\"",
      "\"sequence\"", "\"target\"", "\"timestampMs\"", "\"tool\"", "\"unfinishedActionCount\"",
      "\"unfinishedActionIDs\""};
  // Top-level keys follow each other in this order (nested objects sit between them).
  std::size_t at = 0;
  for (const auto& key : expectedKeys) {
    auto found = text->find(key + ":", at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found + 1;
  }
  EXPECT_NE(text->find("\"sequence\":18446744073709551615"), std::string::npos);
  EXPECT_NE(text->find("\"timestampMs\":-9223372036854775808"), std::string::npos);
  EXPECT_NE(text->find("\"client\":{\"id\":\"client-1\",\"name\":\"Agent\",\"transport\":\"stdio\","
                       "\"version\":\"1.2.3\"}"),
            std::string::npos);
  EXPECT_NE(text->find(
                "\"outcome\":{\"backend\":\"ax\",\"cancelRequested\":true,\"effect\":\"clicked\","
                "\"error\":\"none\",\"foregroundChanged\":true,\"ok\":true,\"userIntervened\":"
                "false,\"verificationRequired\":\"screenshot\",\"verified\":false,\"windowID\":91}"),
            std::string::npos);
  EXPECT_NE(text->find("\"target\":{\"app\":\"com.example.app\",\"appName\":\"Example\","
                       "\"description\":\"Saves\",\"elementIndex\":4,\"identifier\":\"save\","
                       "\"name\":\"Save\",\"pid\":412,\"placeholder\":\"Name\",\"resolution\":"
                       "\"hit_test\",\"role\":\"AXButton\",\"secureInput\":false,\"snapshotID\":"
                       "\"snap-1\",\"url\":\"https:\\/\\/example.com\\/a\",\"windowID\":88,"
                       "\"windowTitle\":\"Main\\/Window\"}"),
            std::string::npos);
  EXPECT_NE(text->find("\"parameters\":{\"Key\":-2.5e+300,\"count\":3,\"flag\":true,"
                       "\"nested\":{\"A\":[1,\"x\",null],\"z\":null},\"ratio\":0.1,"
                       "\"text\":\"a\\/b \\\"q\\\" ✓\"}"),
            std::string::npos)
      << *text;
  auto back = RecordedAction::decode(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, a);
  EXPECT_EQ(back->parameters->at("count").kind(), V::Case::number);
  EXPECT_EQ(back->parameters->at("flag").kind(), V::Case::boolean);
  EXPECT_TRUE(back->parameters->at("nested").object()->at("z").isNull());
}

TEST(RecordedAction, ClientTaskIDStaysInMemory) {
  RecordedAction a = minimal();
  a.client = RecordedActionClient{"c", "t", std::nullopt, std::nullopt,
                                  base::Uuid::parse("5F1C0B7E-3D2A-4C8B-9E1F-0A2B3C4D5E6F")};
  auto text = a.encode();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"client\":{\"id\":\"c\",\"transport\":\"t\"}"), std::string::npos);
  auto back = RecordedAction::decode(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->client->taskID, std::nullopt);
  EXPECT_NE(*back, a);
}

TEST(RecordedAction, PresentEmptyListsAndMapsAreWritten) {
  RecordedAction a = minimal(Phase::gap);
  a.omitted = std::vector<std::string>{};
  a.parameters = RecordedAction::Parameters{};
  auto text = a.encode();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"omitted\":[]"), std::string::npos);
  EXPECT_NE(text->find("\"parameters\":{}"), std::string::npos);
  auto back = RecordedAction::decode(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, a);
}

TEST(RecordedAction, NonFiniteParameterFailsTheWholeRecord) {
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    RecordedAction a = minimal(Phase::started);
    a.parameters = RecordedAction::Parameters{
        {"ok", V("fine")}, {"deep", V(V::Array{V(V::Object{{"x", V(bad)}})})}};
    EXPECT_FALSE(a.encode());
    EXPECT_FALSE(a.encodeLine());
  }
}

TEST(RecordedAction, ReadingRules) {
  const std::string base =
      R"("monotonicNs":5,"phase":"finished","recordingID":"R","sequence":2,"timestampMs":3)";
  struct Case {
    std::string json;
    bool ok;
  };
  const Case cases[] = {
      {"{\"schemaVersion\":7," + base + "}", true},
      {"{\"schemaVersion\":-1," + base + ",\"future\":[1]}", true},
      {"{" + base + "}", false},
      {"{\"schemaVersion\":1.5," + base + "}", false},
      {"{\"schemaVersion\":\"1\"," + base + "}", false},
      {R"({"schemaVersion":1,"monotonicNs":5,"phase":"Finished","recordingID":"R","sequence":2,"timestampMs":3})", false},
      {R"({"schemaVersion":1,"monotonicNs":-5,"phase":"gap","recordingID":"R","sequence":2,"timestampMs":3})", false},
      {R"({"schemaVersion":1,"monotonicNs":5,"phase":"gap","recordingID":"R","sequence":18446744073709551616,"timestampMs":3})", false},
      {R"({"schemaVersion":1,"monotonicNs":5,"phase":"gap","recordingID":null,"sequence":2,"timestampMs":3})", false},
      {"{\"schemaVersion\":1," + base + ",\"actionID\":null,\"client\":null,\"target\":null}", true},
      {"{\"schemaVersion\":1," + base + R"(,"target":{"resolution":"r"}})", false},
      {"{\"schemaVersion\":1," + base + R"(,"target":{"resolution":"r","secureInput":true}})", true},
      {"{\"schemaVersion\":1," + base + R"(,"target":{"resolution":"r","secureInput":true,"pid":2147483648}})", false},
      {"{\"schemaVersion\":1," + base + R"(,"client":{"id":"i"}})", false},
      {"{\"schemaVersion\":1," + base + R"(,"outcome":{"ok":true}})", false},
      {"{\"schemaVersion\":1," + base + R"(,"outcome":{"cancelRequested":false,"x":1}})", true},
      {"{\"schemaVersion\":1," + base + R"(,"parameters":[1]})", false},
      {"{\"schemaVersion\":1," + base + R"(,"omitted":["a",1]})", false},
      {"{\"schemaVersion\":1," + base + R"(,"droppedCount":2.5})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = RecordedAction::decode(c.json);
    EXPECT_EQ(r.ok(), c.ok) << (r ? "" : r.error());
  }
  auto v7 = RecordedAction::decode("{\"schemaVersion\":7," + base + "}");
  ASSERT_TRUE(v7);
  EXPECT_EQ(v7->schemaVersion, 7);
  EXPECT_EQ(v7->phase, Phase::finished);
}

TEST(RecordedAction, DeepParametersAreRefusedWithoutExhaustingTheStack) {
  const std::string head = R"({"schemaVersion":1,"monotonicNs":5,"phase":"gap","recordingID":"R","sequence":2,"timestampMs":3,"parameters":)";
  const auto withParameters = [&](std::size_t levels) {
    std::string p;
    for (std::size_t i = 0; i < levels; ++i) p += "{\"k\":";
    p += "1";
    p += std::string(levels, '}');
    return head + p + "}";
  };
  // The record and its parameters object take two levels of the bound.
  auto fits = RecordedAction::decode(withParameters(base::json::kMaxNestingDepth - 1));
  ASSERT_TRUE(fits) << fits.error();
  auto line = fits->encode();
  ASSERT_TRUE(line);
  EXPECT_EQ(RecordedAction::decode(*line).value(), *fits);
  for (std::size_t levels : {std::size_t{base::json::kMaxNestingDepth}, std::size_t{15000}}) {
    auto deep = RecordedAction::decode(withParameters(levels));
    ASSERT_FALSE(deep) << levels;
    EXPECT_NE(deep.error().find("nest deeper than"), std::string::npos) << deep.error();
  }
  auto value = V::decode(std::string(15000, '[') + std::string(15000, ']'));
  ASSERT_FALSE(value);
  EXPECT_NE(value.error().find("nest deeper than"), std::string::npos) << value.error();
}

TEST(RecordedAction, PhaseRawValues) {
  const char* raws[] = {"accepted", "started", "finished", "cutoff", "gap"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(RecordedAction::rawValue(static_cast<Phase>(i)), raws[i]);
    EXPECT_EQ(RecordedAction::phaseFromRaw(raws[i]), static_cast<Phase>(i));
  }
  EXPECT_EQ(RecordedAction::phaseFromRaw("Gap"), std::nullopt);
  EXPECT_EQ(RecordedAction::phaseFromRaw(" gap"), std::nullopt);
}

}  // namespace
}  // namespace rr
