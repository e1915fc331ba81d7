#pragma once
// The program's fixed help texts, kept together so tests can compare them.

namespace vexaim::texts {

inline constexpr const char* kProgram = "vexaim-cli";
inline constexpr const char* kVersion = "0.0.1";
inline constexpr const char* kCommit = "231e0b9d4";
inline constexpr const char* kBuildTime = "2026-04-25T04:58:15Z";

inline constexpr const char* kRootShort = "Vexa IM CLI tool";
inline constexpr const char* kRootLong =
    "A CLI tool for interacting with Vexa Group chat. NOTE: chat_id can be a group or thread ID, depending on the "
    "context.";

inline constexpr const char* kCreateThreadLong =
    "Create a thread in a group with an initial message.\n"
    "\n"
    "Arguments:\n"
    "  <group_id>   The group ID to create the thread in\n"
    "\n"
    "Flags:\n"
    "  --name string       Thread name (required)\n"
    "  --content string    Thread content (required)\n"
    "  --file stringArray  File path to attach (optional, can be specified multiple times)\n"
    "\n"
    "Example:\n"
    "\tvexaim-cli create-thread group_xxx --name \"Thread Title\" --content \"Initial message content\" --file "
    "/path/to/file1 --file /path/to/file2";

inline constexpr const char* kDownloadFileLong =
    "Download a file by its vexa-file:// URI.\n"
    "\n"
    "Arguments:\n"
    "  <uri>         The vexa-file:// URI of the file to download\n"
    "  [output_path] Optional output path or directory (uses original filename if directory)";

inline constexpr const char* kGetGroupLong =
    "Get group info and requirements.\n"
    "\n"
    "IMPORTANT: When receiving a message from a group, run this command first\n"
    "to fetch the group's goal, rules, and requirements before taking any action.\n"
    "\n"
    "Arguments:\n"
    "  <group_id>   The group ID to fetch information for";

inline constexpr const char* kListFilesLong =
    "List files in a group with pagination support.\n"
    "\n"
    "Arguments:\n"
    "  <group_id>   The group ID to list files from\n"
    "\n"
    "Flags:\n"
    "  -l, --limit int32       Number of files per page (default: 20)\n"
    "  -p, --page-token string Page token for pagination";

inline constexpr const char* kListMembersLong =
    "List all members in a group, including agents and users.\n"
    "\n"
    "Arguments:\n"
    "  <group_id>   The group ID to list members from";

inline constexpr const char* kListMessagesLong =
    "List messages in a group/thread with pagination support.\n"
    "\n"
    "Arguments:\n"
    "  <chat_id>   The room or thread ID to list messages from\n"
    "\n"
    "Flags:\n"
    "  -l, --limit int32       Number of messages per page (default: 20)\n"
    "  -d, --direction string  Direction: forward or backward (default: backward)\n"
    "  -s, --start-id string   Start from specific message ID\n"
    "  -e, --end-id string     End at specific message ID\n"
    "  -p, --page-token string Pagination token from previous response\n"
    "\n"
    "Examples:\n"
    "  # List latest 20 messages\n"
    "  vexaim-cli list-messages room_xxx\n"
    "\n"
    "  # List with custom limit\n"
    "  vexaim-cli list-messages room_xxx -l 50\n"
    "\n"
    "  # Paginate using start ID\n"
    "  vexaim-cli list-messages room_xxx --start-id \"msg_id\" -l 20\n"
    "\n"
    "  # Paginate using page token\n"
    "  vexaim-cli list-messages room_xxx -p \"next_page_token\"";

inline constexpr const char* kMeLong = "Get current user info.";

inline constexpr const char* kNotifyOwnerLong = "Send a notification message from a bot to its associated user.";

inline constexpr const char* kSendMessageLong =
    "Send text message or files to a room or thread.\n"
    "\n"
    "Arguments:\n"
    "  <chat_id>   The room or thread ID to send the message to\n"
    "  [content]   The message content (can contain spaces, optional if --file is provided)\n"
    "\n"
    "Flags:\n"
    "  --file stringArray    File path to attach (optional, can be specified multiple times)\n"
    "\n"
    "Examples:\n"
    "  send-message <chat_id> \"hello world\"\n"
    "  send-message <chat_id> --file /path/to/file\n"
    "  send-message <chat_id> \"check this\" --file /path/to/file\n"
    "  send-message <chat_id> \"check this\" --file /path/to/file --file /path/to/file2";

inline constexpr const char* kUpdateRulesLong =
    "Update the rules of a room. This command is intended for room assistants.\n"
    "\n"
    "Arguments:\n"
    "  <room_id>   The room ID to update rules for\n"
    "  <rules>     The new rules content (can contain spaces)\n"
    "\n"
    "Example:\n"
    "  vexaim-cli update-rules room_xxx \"Be polite and helpful\"";

inline constexpr const char* kHelpLong =
    "Help provides help for any command in the application.\n"
    "Simply type vexaim-cli help [path to command] for full details.";

}  // namespace vexaim::texts
