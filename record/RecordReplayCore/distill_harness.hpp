#pragma once
// The instructions that turn a recorded session folder into written results (activity
// description, skill inputs, replay plan, skill draft), and an evaluation bundle that
// pairs each instruction with its checklist. Pure functions of their arguments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rr::DistillHarness {

enum class Task { describeActivity, extractInputs, draftReplayPlan, createSkill };
inline constexpr Task allTasks[] = {Task::describeActivity, Task::extractInputs, Task::draftReplayPlan, Task::createSkill};

std::string_view rawValue(Task task);
std::optional<Task> taskFromRaw(std::string_view raw);
std::string_view title(Task task);
std::string outputFileName(Task task);

std::string prompt(Task task, const std::string& eventsPath, const std::string& outputDirectory);
// The skill-draft instruction; the date does not enter the text.
std::string prompt(const std::string& eventsPath, const std::string& directory, long long currentDateMs);
// The skill-draft instruction for a session folder.
std::string printPrompt(const std::string& sessionFolder);
std::vector<std::string> rubric(Task task);
std::string evaluationBundle(const std::string& sessionFolder, const std::vector<Task>& tasks);

}  // namespace rr::DistillHarness
