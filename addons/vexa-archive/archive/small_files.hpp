#pragma once
// The small-file fast path: regular files of up to 1 MiB with plain names are copied out
// of the archive as one-entry archives in memory and written by the file workers in
// batches. A full batch is handed over and the reading thread goes on decoding the next
// one, but one batch writes at a time, and a flush waits until every queued file is
// written. A reading thread that would wait for two workers takes files of the batch and
// writes them itself. Writers take a batch's files a folder's run at a time, each in a
// folder no other writer is in when there is one: files made side by side in one folder
// wait on each other in the kernel.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/file_worker_pool.hpp"
#include "archive/tar_reader.hpp"
#include "archive/unpack.hpp"

namespace addons::archive {

inline constexpr std::uint64_t kSmallFileLimit = 0x100000;
inline constexpr std::size_t kBatchMaxItems = 512;
// Files a writer takes at once, all in one folder.
inline constexpr std::size_t kChunkMaxItems = 8;
inline constexpr std::size_t kBatchMaxBytes = 0x800000;

// The lower-cased key of a path whose every part is plain ASCII (letters, digits and
// "._-@+()[]{}"), does not end in "." and has no reserved device stem; none otherwise.
std::optional<std::string> sanitize_entry_path(std::string_view path);

using SafeDirectorySet = std::unordered_set<std::string>;
enum class ParentCheck { safe, unsafe };
// Every existing ancestor of `path` below `destination` is a real folder (not a link).
IoResult<ParentCheck> verify_parent_directories(const std::string& destination, std::string_view path,
                                                SafeDirectorySet& safe);

// The entry as a self-contained archive: an optional long-name record, its header with
// the full path and a fresh checksum, its data padded to 512, and the end marker.
IoResult<std::string> encode_single_entry(TarReader& reader, const TarEntry& entry);

// The batches of one extraction, owned by the reading thread. A file goes through three
// hand-offs, in this order:
//   queue          the reading thread adds it to the pending batch;
//   hand_over      the pending batch becomes the writing batch, given to the workers, once
//                  the batch before it is written: one batch writes at a time, so files
//                  land in archive order, and the reading thread goes on decoding;
//   finish_writing the reading thread waits for the writing batch (with two workers it
//                  writes files of it too); the batch's failure comes back here, and only
//                  here, as the earliest failing file's error.
// A flush is a hand-over and its finish. A read failure still writes the files read whole
// before it, whose failure comes before it in the archive.
class SmallFileBatch {
 public:
  SmallFileBatch(FileWorkerPool& pool, const UnpackContext& context);
  ~SmallFileBatch();
  SmallFileBatch(const SmallFileBatch&) = delete;
  SmallFileBatch& operator=(const SmallFileBatch&) = delete;

  // Queues one encoded file, handing the pending batch over first when it is full or
  // holds a path that is the same as the key, above it or below it (it is written before
  // the batch that takes the key). Returns the failure of the batch written before.
  IoResult<void> queue(std::string key, std::string encoded);
  // Writes every queued file; returns the first failure once all workers stopped.
  IoResult<void> flush();
  // What to report when reading the archive failed with `error`: every queued file is
  // written first, and the failure of one, earlier in the archive, is reported instead.
  IoError failure_after(IoError error);
  std::size_t size() const { return pending_.size(); }
  const std::string& destination() const { return context_.destination; }

 private:
  struct Item {
    std::string key;
    std::string bytes;
  };
  // Consecutive files of one folder, at most kChunkMaxItems.
  struct Chunk {
    std::size_t begin, end;
    std::size_t folder;  // the run of one folder it belongs to
    bool taken = false;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The batch the workers are writing. Each writer takes the first chunk not yet taken
  // whose folder no other writer is in, or else the first not yet taken.
  struct WritingBatch {
    std::vector<Item> items;
    std::vector<Chunk> chunks;
    std::mutex take_mutex;
    std::size_t first_open = 0;        // chunks before it are all taken
    std::vector<std::size_t> busy;     // the folder each writer is in, kNone when none
    std::atomic<std::size_t> failed_index{kNone};  // earliest failed file; later ones are not written
    std::mutex error_mutex;
    std::optional<IoError> first_error;  // of the earliest failed file in queue order
  };
  // The key's hash and, nearest first, the hashes of the folders above it, in one pass.
  void hash_path(std::string_view key);
  bool conflicts(std::string_view key) const;
  IoResult<void> hand_over();
  IoResult<void> finish_writing();
  void drop_pending();
  // One writer's share: chunks of the batch until none is left, none after the earliest
  // failure.
  void write_files(WritingBatch& batch, FolderWalk& walk, std::size_t writer);
  static const Chunk* take_chunk(WritingBatch& batch, std::size_t writer);
  void write_item(WritingBatch& batch, std::size_t i, FolderWalk& walk);

  FileWorkerPool& pool_;
  const UnpackContext& context_;
  std::vector<Item> pending_;
  std::size_t pending_bytes_ = 0;
  // Hashes of the pending keys, and of every folder above one, for the conflict check: two
  // paths that merely share a hash only hand a batch over early. A folder is known by the
  // first pending key below it, and is checked against that key's bytes where its hash
  // alone would decide.
  struct FolderSeen {
    std::size_t item;
    std::size_t length;  // of the key's part naming the folder
  };
  struct Folder {
    std::uint64_t hash;
    std::size_t length;
  };
  bool is_pending_folder(std::string_view key, const Folder& folder) const;
  std::unordered_set<std::uint64_t> pending_keys_;
  std::unordered_map<std::uint64_t, FolderSeen> pending_folders_;
  std::uint64_t key_hash_ = 0;
  std::vector<Folder> folder_hashes_;  // nearest first
  std::unique_ptr<WritingBatch> writing_;
  // One per worker and the last for the reading thread. Between two flushes only files
  // and their folders are added, so a folder a writer checked stays good across the
  // batches it writes.
  std::vector<std::unique_ptr<FolderWalk>> walks_;
};

enum class Attempt { taken, declined };
// One regular-file entry through the fast path.
IoResult<Attempt> attempt_small_file(TarReader& reader, const TarEntry& entry, bool destination_was_non_empty,
                                     SafeDirectorySet& safe, SmallFileBatch& batch);

}  // namespace addons::archive
