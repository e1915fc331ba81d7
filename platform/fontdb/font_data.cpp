#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/fontdb/font_database.hpp"

namespace platform::fontdb {

FontData::FontData(std::vector<std::uint8_t> bytes) : owned_(std::move(bytes)) {
  data_ = owned_.data();
  size_ = owned_.size();
}

FontData::~FontData() {
  if (mapping_) ::munmap(mapping_, size_);
}

base::Result<std::shared_ptr<const FontData>> FontData::map_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    return base::fail(std::strerror(err), err);
  }
  struct stat st {};
  void* mapped = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped != MAP_FAILED) {
    std::shared_ptr<FontData> out(new FontData());
    out->mapping_ = mapped;
    out->data_ = static_cast<const std::uint8_t*>(mapped);
    out->size_ = static_cast<std::size_t>(st.st_size);
    return std::shared_ptr<const FontData>(std::move(out));
  }
  // Empty files, pipes and file systems that cannot map are read.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno;
    return base::fail(std::strerror(err), err);
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return std::shared_ptr<const FontData>(std::make_shared<const FontData>(std::move(bytes)));
}

}  // namespace platform::fontdb
