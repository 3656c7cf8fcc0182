#pragma once
// The system calls the atomic writer makes to fill and place its temporary file, and
// the read of a whole-file read, in a table that tests swap entries of to make a call
// fail, write short or read a file that grows.

#include <sys/types.h>

#include <cstddef>

namespace mdv::base::detail {

struct AtomicFileCalls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  ssize_t (*read)(int fd, void* data, std::size_t size);
};

// The calls in use (the system's own unless a test replaced them).
AtomicFileCalls& FileCalls();

}  // namespace mdv::base::detail
