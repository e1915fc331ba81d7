#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "RecordReplayCore/consent_gate.hpp"
#include "RecordReplayCore/distill_harness.hpp"

using namespace rr;

TEST(RRConsentGate, TerminalAnswers) {
  const struct {
    const char* input;
    ConsentDecision decision;
  } cases[] = {{"Y\n", ConsentDecision::accept},     {"  yes \n", ConsentDecision::accept},
               {"YES\r\n", ConsentDecision::accept}, {"\n", ConsentDecision::decline},
               {"n\n", ConsentDecision::decline},    {"yeah\n", ConsentDecision::decline},
               {"", ConsentDecision::decline},       {"y", ConsentDecision::accept}};
  for (const auto& c : cases) {
    int in[2], err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(err), 0);
    [[maybe_unused]] auto n = ::write(in[1], c.input, std::strlen(c.input));
    ::close(in[1]);
    CLIConsentGate gate(in[0], err[1]);
    EXPECT_EQ(gate.request("Record?").get(), c.decision) << c.input;
    char buf[64] = {};
    n = ::read(err[0], buf, sizeof buf - 1);
    EXPECT_STREQ(buf, "Record? [y/N] ");
    ::close(in[0]);
    ::close(err[0]);
    ::close(err[1]);
  }
  EXPECT_EQ(StubConsentGate(ConsentDecision::decline).request("x").get(), ConsentDecision::decline);
  EXPECT_EQ(consentDecisionFromRaw("accept"), ConsentDecision::accept);
  EXPECT_EQ(consentDecisionFromRaw("Accept"), std::nullopt);
}

TEST(RRDistillHarness, PromptsRubricsAndBundles) {
  using namespace DistillHarness;
  const auto p = prompt(Task::extractInputs, "/s/events.jsonl", "/tmp");
  EXPECT_EQ(p.rfind("A user's actions on macOS were recorded as a JSONL event stream:\n`/s/events.jsonl`\n\nHow to read the stream:", 0), 0u);
  EXPECT_NE(p.find("\n`/tmp/eval/extract-inputs.md`\n\n"), std::string::npos);
  EXPECT_EQ(p.substr(p.size() - 87), "\n\nYour reply should be just the path of the file you wrote plus one line describing it.");
  EXPECT_EQ(rubric(Task::describeActivity).size(), 9u);
  EXPECT_EQ(rubric(Task::createSkill).size(), 10u);
  EXPECT_EQ(taskFromRaw("draft-replay-plan"), Task::draftReplayPlan);
  EXPECT_EQ(taskFromRaw("Draft-replay-plan"), std::nullopt);
  EXPECT_EQ(outputFileName(Task::createSkill), "create-skill.md");
  EXPECT_EQ(printPrompt("/r/S1"), prompt(Task::createSkill, "/r/S1/events.jsonl", "/r/S1"));
  EXPECT_EQ(prompt("/e", "/d", 0), prompt(Task::createSkill, "/e", "/d"));

  const auto bundle = evaluationBundle("/r/S1", {Task::describeActivity, Task::createSkill});
  EXPECT_EQ(bundle.rfind("# describe-activity: Describe the activity\n\n## Prompt\n\n", 0), 0u);
  std::size_t separators = 0;
  for (std::size_t at = 0; (at = bundle.find("\n---\n", at)) != std::string::npos; ++at) ++separators;
  EXPECT_EQ(separators, 1u);
  EXPECT_NE(bundle.find("\n\n---\n\n# create-skill: Create a skill draft"), std::string::npos);
  EXPECT_NE(bundle.find("## Rubric\n\n- [ ] No secret"), std::string::npos);
  EXPECT_EQ(evaluationBundle("/r", {}), "");
}
