#pragma once
// libjpeg's fatal errors turned into a jump back to the caller's setjmp, with the
// library's message kept: the codecs' error handling for reading and writing JPEG.
// Include it from .cpp files only.

#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>

namespace pptd::render {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

inline void jpeg_fail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// The error manager for a codec's `err`: failures jump to err.jump with the message
// in err.message.
inline jpeg_error_mgr* jpeg_errors(JpegError& err) {
  jpeg_error_mgr* mgr = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.message[0] = 0;
  return mgr;
}

}  // namespace pptd::render
