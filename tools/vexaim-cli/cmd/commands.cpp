#include "cmd/commands.hpp"

#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cmd/texts.hpp"
#include "internal/client/client.hpp"
#include "internal/client/im_service_client.hpp"
#include "internal/formatter/log.hpp"
#include "internal/formatter/printers.hpp"
#include "internal/formatter/quote.hpp"

namespace vexaim {
namespace {

using cli::Command;
using cli::Flag;
using cli::FlagType;

constexpr auto kCommandLimit = std::chrono::seconds(30);

// The command layer's state for one run, set by the pre-run.
struct State {
  Config config;
  std::unique_ptr<Client> client;
};
State& state() {
  static State s;
  return s;
}

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

Deadline commandDeadline() { return http::Clock::now() + kCommandLimit; }

// Uploads run under their own limits and may outlast the command's deadline; the message
// that carries them then gets a full deadline of its own, so no uploaded file is left
// without its message.
Deadline afterUploads(Deadline deadline, const std::vector<std::string>& files) {
  if (files.empty()) return deadline;
  return std::max(deadline, commandDeadline());
}

base::Error wrap(const std::string& prefix, const std::string& error) { return base::fail(prefix + ": " + error); }

vexa::chat::v1::Block textBlock(const std::string& text) {
  vexa::chat::v1::Block block;
  block.mutable_text()->set_content(text);
  return block;
}

std::string joinArgs(const std::vector<std::string>& args, size_t from) {
  std::string out;
  for (size_t i = from; i < args.size(); ++i) {
    if (i > from) out += ' ';
    out += args[i];
  }
  return out;
}

template <typename Items, typename PrintOne>
void printList(const Items& items, const std::string& nextPageToken, const char* emptyText, PrintOne printOne) {
  std::string out;
  if (items.empty()) {
    out = std::string(emptyText) + "\n";
  } else {
    for (const auto& item : items) {
      printOne(out, item);
      out += "---\n";
    }
    if (!nextPageToken.empty()) out += "Next page token: " + nextPageToken + "\n";
  }
  print(out);
}

Flag stringFlag(std::string name, char shorthand, std::string def, std::string usage) {
  Flag f;
  f.name = std::move(name);
  f.shorthand = shorthand;
  f.type = FlagType::String;
  f.defaultValue = std::move(def);
  f.usage = std::move(usage);
  return f;
}
Flag int32Flag(std::string name, char shorthand, std::string def, std::string usage) {
  Flag f = stringFlag(std::move(name), shorthand, std::move(def), std::move(usage));
  f.type = FlagType::Int32;
  return f;
}
Flag arrayFlag(std::string name, std::string usage) {
  Flag f = stringFlag(std::move(name), 0, "", std::move(usage));
  f.type = FlagType::StringArray;
  return f;
}
Flag boolFlag(std::string name, char shorthand, std::string usage) {
  Flag f = stringFlag(std::move(name), shorthand, "", std::move(usage));
  f.type = FlagType::Bool;
  return f;
}

std::unique_ptr<Command> command(std::string use, std::string shortHelp, std::string longHelp, cli::ArgsCheck args,
                                 std::vector<Flag> flags, cli::RunFn run) {
  auto c = std::make_unique<Command>();
  c->use = std::move(use);
  c->shortHelp = std::move(shortHelp);
  c->longHelp = std::move(longHelp);
  c->args = std::move(args);
  c->flags = std::move(flags);
  c->flags.push_back(boolFlag("help", 'h', "help for " + c->name()));
  c->run = std::move(run);
  return c;
}

// --- command bodies -------------------------------------------------------------

base::Result<void> createThread(const std::string& groupId, const std::string& name, const std::string& content,
                                const std::vector<std::string>& files) {
  if (name.empty()) return base::fail("--name is required");
  if (content.empty()) return base::fail("--content is required");
  const auto deadline = commandDeadline();
  Client& client = *state().client;
  log::debug("creating thread", {{"chat_id", groupId}, {"name", name}});

  im::SendMessageRequest parent;
  parent.set_chat_id(groupId);
  *parent.add_blocks() = textBlock(name);
  auto sent = client.IMClient().SendMessage(parent, deadline);
  if (!sent) return wrap("failed to send parent message", sent.error());
  const std::string threadId = sent->message_id();
  log::debug("parent message sent", {{"thread_id", threadId}});

  auto links = uploadFilesAndGetBlocks(client, groupId, files);
  if (!links) return links.failure();

  im::SendMessageRequest reply;
  reply.set_chat_id(threadId);
  *reply.add_blocks() = textBlock(content);
  for (auto& block : *links) *reply.add_blocks() = std::move(block);
  auto replied = client.IMClient().SendMessage(reply, afterUploads(deadline, files));
  if (!replied) return wrap("failed to reply to thread", replied.error());
  log::info("thread created", {{"thread_id", threadId}});
  print(threadId + "\n");
  return {};
}

base::Result<void> downloadFileCommand(const std::string& uri, const std::string& outputPath) {
  const auto deadline = commandDeadline();
  static constexpr std::string_view kScheme = "vexa-file://";
  const std::string fileId = uri.rfind(kScheme, 0) == 0 ? uri.substr(kScheme.size()) : uri;
  log::debug("downloading file", {{"file_id", fileId}, {"output_path", outputPath}});
  auto path = downloadFile(*state().client, fileId, outputPath, deadline);
  if (!path) return path.failure();
  print(*path + "\n");
  return {};
}

base::Result<void> getGroup(const std::string& groupId) {
  const auto deadline = commandDeadline();
  log::debug("getting group info", {{"group_id", groupId}});
  im::GetRoomRequest request;
  request.set_room_id(groupId);
  auto reply = state().client->IMClient().GetRoom(request, deadline);
  if (!reply) return wrap("failed to get group", reply.error());
  if (!reply->has_room()) return base::fail("group not found");
  std::string out;
  formatter::Group(out, &reply->room(), groupId);
  print(out);
  return {};
}

base::Result<void> listFiles(const std::string& groupId, std::int32_t limit, const std::string& pageToken) {
  const auto deadline = commandDeadline();
  log::debug("listing group files", {{"group_id", groupId}, {"limit", limit}});
  im::ListRoomFilesRequest request;
  request.set_room_id(groupId);
  request.set_page_size(limit);
  request.set_page_token(pageToken);
  auto reply = state().client->IMClient().ListRoomFiles(request, deadline);
  if (!reply) return wrap("failed to list room files", reply.error());
  printList(reply->files(), reply->next_page_token(), "No files found in the room.",
            [](std::string& out, const im::File& f) { formatter::GroupFile(out, f); });
  return {};
}

base::Result<void> listMembers(const std::string& groupId, std::int32_t pageSize, const std::string& pageToken) {
  const auto deadline = commandDeadline();
  log::debug("listing members", {{"group_id", groupId}, {"limit", pageSize}});
  im::ListMembersRequest request;
  request.set_room_id(groupId);
  request.set_page_token(pageToken);
  request.set_page_size(pageSize);
  auto reply = state().client->IMClient().ListMembers(request, deadline);
  if (!reply) return wrap("failed to list members", reply.error());
  printList(reply->members(), reply->next_page_token(), "No members found.",
            [](std::string& out, const im::RoomMember& m) { formatter::Member(out, m); });
  return {};
}

struct listMessagesOptions {
  std::int32_t limit = 20;
  std::string direction = "backward";
  std::string startID;
  std::string endID;
  std::string pageToken;
};

base::Result<void> listMessages(const std::string& chatId, const listMessagesOptions& opts) {
  const auto deadline = commandDeadline();
  log::debug("listing messages", {{"chat_id", chatId}, {"limit", opts.limit}});
  std::string direction = opts.direction;
  for (char& c : direction)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  im::ListMessagesRequest request;
  if (direction == "forward") request.set_direction(im::ListMessagesRequest::DIRECTION_FORWARD);
  else if (direction == "backward") request.set_direction(im::ListMessagesRequest::DIRECTION_BACKWARD);
  else return base::fail("invalid direction: " + opts.direction + " (must be 'forward' or 'backward')");
  request.set_chat_id(chatId);
  request.set_page_size(opts.limit);
  if (!opts.pageToken.empty()) request.set_page_token(opts.pageToken);
  if (!opts.startID.empty()) {
    request.set_start_message_id(opts.startID);
    request.set_include_start_message(true);
  }
  if (!opts.endID.empty()) {
    request.set_end_message_id(opts.endID);
    request.set_include_end_message(true);
  }
  auto reply = state().client->IMClient().ListMessages(request, deadline);
  if (!reply) return wrap("failed to list messages", reply.error());
  printList(reply->messages(), reply->next_page_token(), "No messages found.",
            [](std::string& out, const im::Message& m) { formatter::Message(out, &m); });
  return {};
}

base::Result<void> getMe() {
  const auto deadline = commandDeadline();
  log::debug("getting self info");
  auto reply = state().client->IMClient().GetMe(im::GetMeRequest(), deadline);
  if (!reply) return wrap("failed to get me", reply.error());
  std::string out;
  formatter::SelfInfo(out, *reply);
  print(out);
  return {};
}

base::Result<void> notifyOwner(const std::string& content) {
  if (content.empty()) return base::fail("--content is required");
  const auto deadline = commandDeadline();
  log::debug("notifying owner", {{"content", content}});
  im::NotifyOwnerRequest request;
  *request.add_blocks() = textBlock(content);
  auto reply = state().client->IMClient().NotifyOwner(request, deadline);
  if (!reply) return wrap("failed to notify owner", reply.error());
  log::info("notification sent to owner");
  print("Notification sent successfully\n");
  return {};
}

base::Result<void> sendMessage(const std::string& chatId, const std::string& content,
                               const std::vector<std::string>& files) {
  const auto deadline = commandDeadline();
  if (content.empty() && files.empty()) return base::fail("either content or at least one --file must be provided");
  log::debug("sending message", {{"chat_id", chatId}});
  Client& client = *state().client;
  auto links = uploadFilesAndGetBlocks(client, chatId, files);
  if (!links) return links.failure();
  im::SendMessageRequest request;
  request.set_chat_id(chatId);
  if (!content.empty()) *request.add_blocks() = textBlock(content);
  for (auto& block : *links) *request.add_blocks() = std::move(block);
  auto reply = client.IMClient().SendMessage(request, afterUploads(deadline, files));
  if (!reply) return wrap("failed to send message", reply.error());
  log::info("message sent", {{"msg_id", reply->message_id()}});
  print(reply->message_id() + "\n");
  return {};
}

base::Result<void> updateRules(const std::string& roomId, const std::string& rules) {
  const auto deadline = commandDeadline();
  log::debug("updating room rules", {{"room_id", roomId}});
  im::UpdateRoomRequest request;
  request.mutable_room()->set_id(roomId);
  request.mutable_room()->set_rules(rules);
  request.mutable_update_mask()->add_paths("rules");
  auto reply = state().client->IMClient().UpdateRoom(request, deadline);
  if (!reply) return wrap("failed to update room rules", reply.error());
  log::info("room rules updated", {{"room_id", roomId}});
  std::string out;
  formatter::Group(out, reply->has_room() ? &reply->room() : nullptr, roomId);
  print(out);
  return {};
}

// --- the parser's own commands ----------------------------------------------------

std::string completionScript(const Command& root, const std::string& shell) {
  std::string names;
  for (const auto& c : root.children)
    if (!c->hidden) names += (names.empty() ? "" : " ") + c->name();
  const std::string program = root.name();
  if (shell == "bash")
    return "# bash completion for " + program + "\n_" + "vexaim_cli_complete() {\n  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "    COMPREPLY=($(compgen -W \"" + names + "\" -- \"${COMP_WORDS[1]}\"))\n  fi\n}\ncomplete -o default -F "
           "_vexaim_cli_complete " + program + "\n";
  if (shell == "zsh")
    return "#compdef " + program + "\n_arguments '1: :(" + names + ")' '*: :_files'\n";
  if (shell == "fish")
    return "# fish completion for " + program + "\ncomplete -c " + program +
           " -n '__fish_use_subcommand' -f -a '" + names + "'\n";
  return "# powershell completion for " + program + "\nRegister-ArgumentCompleter -Native -CommandName '" + program +
         "' -ScriptBlock {\n  param($word)\n  '" + names + "'.Split(' ') | Where-Object { $_ -like \"$word*\" }\n}\n";
}

}  // namespace

std::string unescapeContent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      switch (text[i + 1]) {
        case '"': out += '"'; ++i; continue;
        case '\\': out += '\\'; ++i; continue;
        case 'n': out += '\n'; ++i; continue;
        case 'r': out += '\r'; ++i; continue;
        case 't': out += '\t'; ++i; continue;
        default: break;
      }
    }
    out += text[i];
  }
  return out;
}

std::unique_ptr<Command> buildRootCommand() {
  auto root = std::make_unique<Command>();
  root->use = texts::kProgram;
  root->shortHelp = texts::kRootShort;
  root->longHelp = texts::kRootLong;
  root->flags.push_back(boolFlag("help", 'h', std::string("help for ") + texts::kProgram));
  root->flags.push_back(boolFlag("version", 'v', std::string("version for ") + texts::kProgram));

  root->add(command("create-thread <group_id>", "Create a thread in a group", texts::kCreateThreadLong,
                    cli::exactArgs(1),
                    {stringFlag("name", 0, "", "Thread name (required)"),
                     stringFlag("content", 0, "", "Thread content (required)"),
                     arrayFlag("file", "File path to attach (optional)")},
                    [](Command& c, const std::vector<std::string>& a) {
                      return createThread(a[0], c.flag("name").stringValue, c.flag("content").stringValue,
                                          c.flag("file").values);
                    }));
  root->add(command("download-file <uri> [output_path]", "Download a file", texts::kDownloadFileLong,
                    cli::rangeArgs(1, 2), {}, [](Command&, const std::vector<std::string>& a) {
                      return downloadFileCommand(a[0], a.size() > 1 ? a[1] : std::string());
                    }));
  root->add(command("get-group <group_id>", "Get group info and requirements", texts::kGetGroupLong,
                    cli::exactArgs(1), {},
                    [](Command&, const std::vector<std::string>& a) { return getGroup(a[0]); }));
  root->add(command("list-files <group_id>", "List files in a group", texts::kListFilesLong, cli::exactArgs(1),
                    {int32Flag("limit", 'l', "20", "Number of files per page"),
                     stringFlag("page-token", 'p', "", "Page token for pagination")},
                    [](Command& c, const std::vector<std::string>& a) {
                      return listFiles(a[0], c.flag("limit").intValue, c.flag("page-token").stringValue);
                    }));
  root->add(command("list-members <group_id>", "List members in a group", texts::kListMembersLong,
                    cli::exactArgs(1), {},
                    [](Command&, const std::vector<std::string>& a) { return listMembers(a[0], 100, ""); }));
  root->add(command("list-messages <chat_id>", "List messages in a group/thread", texts::kListMessagesLong,
                    cli::exactArgs(1),
                    {int32Flag("limit", 'l', "20", "Number of messages per page"),
                     stringFlag("direction", 'd', "backward", "Direction: forward or backward"),
                     stringFlag("start-id", 's', "", "Start message ID"),
                     stringFlag("end-id", 'e', "", "End message ID"),
                     stringFlag("page-token", 'p', "", "Page token for pagination")},
                    [](Command& c, const std::vector<std::string>& a) {
                      listMessagesOptions opts;
                      opts.limit = c.flag("limit").intValue;
                      if (!c.flag("direction").stringValue.empty()) opts.direction = c.flag("direction").stringValue;
                      opts.startID = c.flag("start-id").stringValue;
                      opts.endID = c.flag("end-id").stringValue;
                      opts.pageToken = c.flag("page-token").stringValue;
                      return listMessages(a[0], opts);
                    }));
  root->add(command("me", "Get current user info", texts::kMeLong, cli::noArgs(), {},
                    [](Command&, const std::vector<std::string>&) { return getMe(); }));
  root->add(command("notify-owner", "Send a notification message to the bot's user", texts::kNotifyOwnerLong,
                    nullptr, {stringFlag("content", 0, "", "Notification message content (required)")},
                    [](Command& c, const std::vector<std::string>&) {
                      return notifyOwner(c.flag("content").stringValue);
                    }));
  root->add(command("send-message <chat_id> [content]", "Send text message or files to a group or thread",
                    texts::kSendMessageLong, cli::minimumArgs(1),
                    {arrayFlag("file", "File path to attach (optional)")},
                    [](Command& c, const std::vector<std::string>& a) {
                      return sendMessage(a[0], unescapeContent(joinArgs(a, 1)), c.flag("file").values);
                    }));
  root->add(command("update-rules <room_id> <rules>", "Update room rules (assistant only)", texts::kUpdateRulesLong,
                    cli::minimumArgs(2), {},
                    [](Command&, const std::vector<std::string>& a) { return updateRules(a[0], joinArgs(a, 1)); }));

  Command* rootPtr = root.get();
  root->add(command("help [command]", "Help about any command", texts::kHelpLong, nullptr, {},
                    [rootPtr](Command&, const std::vector<std::string>& a) -> base::Result<void> {
                      if (a.empty()) {
                        print(rootPtr->helpText());
                        return {};
                      }
                      for (const auto& c : rootPtr->children) {
                        if (c->name() == a[0] && a.size() == 1) {
                          print(c->helpText());
                          return {};
                        }
                      }
                      std::string topic = "[";
                      for (size_t i = 0; i < a.size(); ++i) topic += (i ? " " : "") + quoted(a[i]);
                      const std::string text = "Unknown help topic " + topic + "]\n" + rootPtr->usageText();
                      std::fwrite(text.data(), 1, text.size(), stderr);
                      return {};
                    }));
  auto completion = command("completion [bash|zsh|fish|powershell]",
                            "Generate the autocompletion script for the specified shell",
                            "Generate the autocompletion script for vexaim-cli for the specified shell.",
                            cli::exactArgs(1), {},
                            [rootPtr](Command&, const std::vector<std::string>& a) -> base::Result<void> {
                              if (a[0] != "bash" && a[0] != "zsh" && a[0] != "fish" && a[0] != "powershell")
                                return base::fail("invalid argument " + quoted(a[0]) + " for " +
                                                  quoted("vexaim-cli completion"));
                              print(completionScript(*rootPtr, a[0]));
                              return {};
                            });
  completion->hidden = true;
  root->add(std::move(completion));
  return root;
}

base::Result<void> runProgram(const std::vector<std::string>& args) {
  // The protobuf runtime would write its own lines on standard error (for
  // example about malformed strings in a reply); failures reach us as values.
  google::protobuf::SetLogHandler(nullptr);
  auto root = buildRootCommand();
  cli::Program program;
  program.root = root.get();
  program.version = std::string(texts::kVersion) + " (commit: " + texts::kCommit + ", built: " + texts::kBuildTime + ")";
  program.preRun = []() -> base::Result<void> {
    auto config = loadConfig();
    if (!config) return config.failure();
    log::setSecret(config->BotToken);
    state().config = *config;
    state().client = Client::New(*config);
    return {};
  };
  return cli::execute(program, args);
}

}  // namespace vexaim
