#pragma once
// The system calls the atomic writer makes to fill and place its temporary file, and
// the read of a whole-file read, in a table that tests swap entries of to make a call
// fail, write short or read a file that grows.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace mdv::base::detail {

struct AtomicFileCalls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  ssize_t (*read)(int fd, void* data, std::size_t size);
};

// The calls in use (the system's own unless a test replaced them).
AtomicFileCalls& FileCalls();

// How a durable file is sent to disk as it is written, in bytes written: writeback is
// started every `pace` and the range before waited for; every `durable` the file is
// flushed (on this machine's disk the flush at the end waited for all that its cache
// held); before the last flush, the rest is waited for `piece` at a time. A test makes
// them small.
struct DiskPacing {
  std::uint64_t pace;
  std::uint64_t durable;
  std::uint64_t piece;
};
DiskPacing& Pacing();

}  // namespace mdv::base::detail
