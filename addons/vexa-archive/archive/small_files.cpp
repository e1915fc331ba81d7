#include "archive/small_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

namespace addons::archive {
namespace {

bool plain_byte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("._-@+()[]{}", c) != nullptr && c != 0;
}

bool reserved_stem(std::string_view stem) {
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.substr(0, 3) == "com" || stem.substr(0, 3) == "lpt") && stem[3] >= '1' &&
         stem[3] <= '9';
}

}  // namespace

std::optional<std::string> sanitize_entry_path(std::string_view path) {
  EntryPathParts split = split_entry_path(path);
  if (split.rooted || split.has_parent_ref || split.parts.empty()) return std::nullopt;
  std::string key;
  for (std::string_view part : split.parts) {
    // Only ASCII bytes pass, so every accepted part is valid UTF-8.
    if (part.back() == '.') return std::nullopt;
    std::string lower;
    lower.reserve(part.size());
    for (char ch : part) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (!plain_byte(c)) return std::nullopt;
      lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : ch);
    }
    if (reserved_stem(std::string_view(lower).substr(0, lower.find('.')))) return std::nullopt;
    if (!key.empty()) key += '/';
    key += lower;
  }
  return key;
}

IoResult<ParentCheck> verify_parent_directories(const std::string& destination, std::string_view path,
                                                SafeDirectorySet& safe) {
  std::vector<std::string> seen;
  std::string_view ancestor = path;
  for (;;) {
    std::size_t slash = ancestor.find_last_of('/');
    if (slash == std::string_view::npos) break;
    ancestor = ancestor.substr(0, slash);
    while (!ancestor.empty() && ancestor.back() == '/') ancestor.remove_suffix(1);
    if (ancestor.empty()) break;
    std::string a(ancestor);
    if (!safe.empty() && safe.count(a)) break;
    struct stat st;
    std::string full = destination + "/" + a;
    if (::lstat(full.c_str(), &st) != 0) {
      if (errno != ENOENT) return IoError::fromErrno(errno);
    } else if (!S_ISDIR(st.st_mode)) {
      return ParentCheck::unsafe;
    }
    seen.push_back(std::move(a));
  }
  for (auto& a : seen) safe.insert(std::move(a));
  return ParentCheck::safe;
}

IoResult<std::string> encode_single_entry(TarReader& reader, const TarEntry& entry) {
  std::string out;
  out.reserve(static_cast<std::size_t>(entry.size) + 2048);
  HeaderBlock header = entry.header;
  if (!set_header_path(header, entry.path)) {
    HeaderBlock link{};
    std::memcpy(link.data(), "././@LongLink", 13);
    using namespace header_field;
    write_octal(link.data() + kMode, kModeLen, 0644);
    write_octal(link.data() + kUid, kUidLen, 0);
    write_octal(link.data() + kGid, kGidLen, 0);
    write_octal(link.data() + kSize, kSizeLen, entry.path.size() + 1);
    write_octal(link.data() + kMtime, kMtimeLen, 0);
    link[kType] = tar_type::kGnuLongName;
    std::memcpy(link.data() + kMagic, "ustar  \0", 8);
    set_header_checksum(link);
    out.append(link.data(), kBlockSize);
    out.append(entry.path);
    out.push_back('\0');
    out.resize(out.size() + (kBlockSize - out.size() % kBlockSize) % kBlockSize, '\0');
  }
  // Size and time may have come from an extended header that is not carried over.
  write_octal(header.data() + header_field::kSize, header_field::kSizeLen, entry.size);
  HeaderBlock with_time = header;
  if (write_octal(with_time.data() + header_field::kMtime, header_field::kMtimeLen, entry.mtime)) header = with_time;
  set_header_checksum(header);
  out.append(header.data(), kBlockSize);
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(entry.size));
  std::size_t got = 0;
  while (got < entry.size) {
    auto r = reader.read_data(out.data() + start + got, static_cast<std::size_t>(entry.size) - got);
    if (!r) return std::move(r).error();
    if (*r == 0) break;
    got += *r;
  }
  if (got != entry.size) return IoError::custom(IoKind::UnexpectedEof, "truncated tar entry");
  out.resize(out.size() + (kBlockSize - out.size() % kBlockSize) % kBlockSize + 2 * kBlockSize, '\0');
  return out;
}

namespace {

// The folder part of a key: "" for a file at the top.
std::string_view folder_of(std::string_view key) {
  const std::size_t slash = key.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view() : key.substr(0, slash);
}

}  // namespace

// FNV-1a: the hash of each folder is the running hash where its "/" starts.
void SmallFileBatch::hash_path(std::string_view key) {
  folder_hashes_.clear();
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '/') folder_hashes_.push_back(Folder{h, i});
    h = (h ^ static_cast<unsigned char>(key[i])) * 0x100000001b3ull;
  }
  key_hash_ = h;
  std::reverse(folder_hashes_.begin(), folder_hashes_.end());
}

bool SmallFileBatch::is_pending_folder(std::string_view key, const Folder& folder) const {
  auto seen = pending_folders_.find(folder.hash);
  if (seen == pending_folders_.end() || seen->second.length != folder.length) return false;
  const std::string& other = pending_[seen->second.item].key;
  return std::string_view(other).substr(0, folder.length) == key.substr(0, folder.length);
}

// Against the pending keys: the same key, a pending key below it, or a pending key above
// it. The walk up stops at the first folder of a pending key: a pending key above that
// one would be above a pending key too, which the batch never holds.
bool SmallFileBatch::conflicts(std::string_view key) const {
  if (pending_keys_.empty()) return false;
  if (pending_keys_.count(key_hash_) || pending_folders_.count(key_hash_)) return true;
  for (const Folder& up : folder_hashes_) {
    if (pending_keys_.count(up.hash)) return true;
    if (is_pending_folder(key, up)) return false;
  }
  return false;
}

SmallFileBatch::SmallFileBatch(FileWorkerPool& pool, const UnpackContext& context)
    : pool_(pool), context_(context) {
  for (unsigned i = 0; i <= pool.size(); ++i) walks_.push_back(std::make_unique<FolderWalk>(context));
}

// Every way out of an extraction finishes the writing batch first (a flush or
// failure_after); this only keeps its workers from reading freed bytes if one did not.
SmallFileBatch::~SmallFileBatch() {
  if (writing_) {
    writing_->failed_index.store(0, std::memory_order_relaxed);  // files not yet taken stay unwritten
    pool_.wait();
  }
}

IoResult<void> SmallFileBatch::queue(std::string key, std::string encoded) {
  hash_path(key);
  if (pending_.size() >= kBatchMaxItems || pending_bytes_ + encoded.size() > kBatchMaxBytes || conflicts(key))
    if (auto r = hand_over(); !r) return r;
  pending_bytes_ += encoded.size();
  for (const Folder& up : folder_hashes_) {
    if (is_pending_folder(key, up)) break;  // and so is every folder above it
    pending_folders_.emplace(up.hash, FolderSeen{pending_.size(), up.length});
  }
  pending_keys_.insert(key_hash_);
  pending_.push_back(Item{std::move(key), std::move(encoded)});
  return {};
}

const SmallFileBatch::Chunk* SmallFileBatch::take_chunk(WritingBatch& batch, std::size_t writer) {
  std::lock_guard lock(batch.take_mutex);
  batch.busy[writer] = kNone;
  const std::size_t failed = batch.failed_index.load(std::memory_order_relaxed);
  while (batch.first_open < batch.chunks.size() && batch.chunks[batch.first_open].taken) ++batch.first_open;
  Chunk* first = nullptr;
  Chunk* pick = nullptr;
  for (std::size_t k = batch.first_open; k < batch.chunks.size() && !pick; ++k) {
    Chunk& c = batch.chunks[k];
    if (c.taken) continue;
    if (c.begin > failed) break;  // nothing after the earliest failure is written
    if (!first) first = &c;
    if (std::find(batch.busy.begin(), batch.busy.end(), c.folder) == batch.busy.end()) pick = &c;
  }
  if (!pick) pick = first;
  if (pick) {
    pick->taken = true;
    batch.busy[writer] = pick->folder;
  }
  return pick;
}

void SmallFileBatch::write_item(WritingBatch& batch, std::size_t i, FolderWalk& walk) {
  MemoryReader bytes(batch.items[i].bytes);
  TarReader reader(bytes);
  auto result = [&]() -> IoResult<void> {
    try {
      auto entry = reader.next();
      if (!entry) return std::move(entry).error();
      if (!*entry) return {};
      auto unpacked = unpack_entry(reader, **entry, context_, walk);
      if (!unpacked) return std::move(unpacked).error();
      return {};
    } catch (const std::bad_alloc&) {  // nothing may escape a worker thread
      return IoError::custom(IoKind::OutOfMemory, "out of memory");
    }
  }();
  if (result) return;
  // Every file before the earliest failure is still written, by whichever writer holds
  // it: that failure is known once all writers stopped.
  std::lock_guard lock(batch.error_mutex);
  if (i < batch.failed_index.load(std::memory_order_relaxed)) {
    batch.first_error = std::move(result).error();
    batch.failed_index.store(i, std::memory_order_relaxed);
  }
}

void SmallFileBatch::write_files(WritingBatch& batch, FolderWalk& walk, std::size_t writer) {
  while (const Chunk* chunk = take_chunk(batch, writer)) {
    for (std::size_t i = chunk->begin; i < chunk->end; ++i) {
      if (i > batch.failed_index.load(std::memory_order_relaxed)) break;
      write_item(batch, i, walk);
    }
  }
}

// Writing batch -> written: the one place a batch's failure comes back.
IoResult<void> SmallFileBatch::finish_writing() {
  if (!writing_) return {};
  // A lone worker writes its batch in queue order (a failure drops every file after it),
  // so the reading thread only joins two.
  if (pool_.size() > 1) write_files(*writing_, *walks_.back(), walks_.size() - 1);
  pool_.wait();
  std::unique_ptr<WritingBatch> written = std::move(writing_);
  if (written->first_error) return std::move(*written->first_error);
  return {};
}

void SmallFileBatch::drop_pending() {
  pending_.clear();
  pending_bytes_ = 0;
  pending_keys_.clear();
  pending_folders_.clear();
}

// Pending batch -> writing batch, once the batch before it is written; a failure of that
// batch ends the extraction, and the pending files are dropped with it.
IoResult<void> SmallFileBatch::hand_over() {
  if (auto r = finish_writing(); !r) {
    drop_pending();
    return r;
  }
  if (pending_.empty()) return {};
  auto batch = std::make_unique<WritingBatch>();
  batch->items = std::move(pending_);
  drop_pending();
  pending_.reserve(kBatchMaxItems);
  std::size_t folder = 0;
  for (std::size_t i = 0; i < batch->items.size(); ++i) {
    const bool same_folder = i > 0 && folder_of(batch->items[i].key) == folder_of(batch->items[i - 1].key);
    if (i > 0 && !same_folder) ++folder;
    Chunk* last = batch->chunks.empty() ? nullptr : &batch->chunks.back();
    if (last && same_folder && last->end - last->begin < kChunkMaxItems)
      ++last->end;
    else
      batch->chunks.push_back(Chunk{i, i + 1, folder});
  }
  batch->busy.assign(walks_.size(), kNone);
  WritingBatch* started = batch.get();
  writing_ = std::move(batch);
  pool_.launch([this, started](unsigned index) { write_files(*started, *walks_[index], index); });
  return {};
}

IoResult<void> SmallFileBatch::flush() {
  auto r = hand_over();
  if (r) r = finish_writing();
  // What comes next (a link, a folder, a file written in archive order) may change the
  // folders the workers found good.
  for (auto& walk : walks_) walk->forget();
  return r;
}

IoError SmallFileBatch::failure_after(IoError error) {
  auto r = hand_over();
  if (r) r = finish_writing();
  if (!r) return std::move(r).error();
  return error;
}

IoResult<Attempt> attempt_small_file(TarReader& reader, const TarEntry& entry, bool destination_was_non_empty,
                                     SafeDirectorySet& safe, SmallFileBatch& batch) {
  if (entry.size > kSmallFileLimit) return Attempt::declined;
  if (!entry.path.empty() && entry.path.back() == '/') return Attempt::declined;
  auto key = sanitize_entry_path(entry.path);
  if (!key) return Attempt::declined;
  if (destination_was_non_empty) {
    auto check = verify_parent_directories(batch.destination(), entry.path, safe);
    if (!check) return std::move(check).error();
    if (*check == ParentCheck::unsafe) return Attempt::declined;
  }
  auto encoded = encode_single_entry(reader, entry);
  if (!encoded) return std::move(encoded).error();
  if (auto r = batch.queue(std::move(*key), std::move(*encoded)); !r) return std::move(r).error();
  return Attempt::taken;
}

}  // namespace addons::archive
