#pragma once
// Writing a package so that readers never meet half of one: the files go into
// a staging folder inside the output folder and move into place at the end,
// the manifest last, replacing what an earlier conversion there had written.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pptd_core/convert/removed_on_signal.hpp"

namespace pptd::convert {

// The staged manifest's name: no ".pptd", so no reader takes the staging
// folder for a package.
inline constexpr std::string_view kStagedManifest = "manifest";

class PackageStaging {
 public:
  explicit PackageStaging(std::string output_dir) : out_(std::move(output_dir)) {}
  // Unless committed: the staging folder goes, and so does the output folder
  // when this conversion made it and left nothing else in it. So too when SIGINT
  // or SIGTERM ends the process (see remove_folders_on_signal).
  ~PackageStaging();
  PackageStaging(const PackageStaging&) = delete;
  PackageStaging& operator=(const PackageStaging&) = delete;

  // Makes the output folder (with its parents) and the staging folder in it.
  base::Result<void> open();
  // A package path ("pages/page-1.page") inside the staging folder.
  std::string staged(std::string_view rel) const;
  // Removes what a conversion writes (every top-level .pptd manifest, the
  // pages "pages/page-{n}.page" and the media "media/image-{n}.{ext}") and
  // moves the staged pages, media and then the manifest into place. Nothing
  // else in the output folder is touched.
  base::Result<void> commit(const std::vector<std::string>& pages, const std::vector<std::string>& media);

 private:
  std::string out_, stage_;
  std::unique_ptr<RemovedOnSignal> on_signal_;  // the staging folder
  bool created_out_ = false, committed_ = false;
};

}  // namespace pptd::convert
