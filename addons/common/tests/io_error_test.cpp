#include "common/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

using addons::common::IoError;
using addons::common::IoKind;
using addons::common::ioKindFromErrno;
using addons::common::ioKindName;

TEST(AddonsIoError, SystemErrorsDisplayTheirNumber) {
  IoError e = IoError::fromErrno(ENOENT);
  EXPECT_EQ(e.kind, IoKind::NotFound);
  EXPECT_EQ(e.osCode, ENOENT);
  EXPECT_EQ(e.message, "No such file or directory (os error 2)");
  IoError w = e.wrapped("failed to unpack `x`");
  EXPECT_EQ(w.kind, IoKind::NotFound);
  EXPECT_FALSE(w.osCode.has_value());
}

TEST(AddonsIoError, KindsByErrno) {
  struct Case {
    int err;
    const char* name;
  } cases[] = {{EPERM, "PermissionDenied"}, {EACCES, "PermissionDenied"}, {EEXIST, "AlreadyExists"},
               {ENOTDIR, "NotADirectory"},   {ELOOP, "FilesystemLoop"},     {ENAMETOOLONG, "InvalidFilename"},
               {EOPNOTSUPP, "Unsupported"},  {ENOSYS, "Unsupported"},       {EAGAIN, "WouldBlock"},
               {EROFS, "ReadOnlyFilesystem"}, {ENOSPC, "StorageFull"},      {EIO, "Uncategorized"},
               {EDQUOT, "QuotaExceeded"},    {E2BIG, "ArgumentListTooLong"}};
  for (const auto& c : cases) EXPECT_EQ(ioKindName(ioKindFromErrno(c.err)), c.name) << c.err;
  EXPECT_EQ(ioKindName(IoKind::UnexpectedEof), "UnexpectedEof");
  EXPECT_EQ(ioKindName(IoKind::Other), "Other");
}
