#pragma once
// CFileDescriptor: an open file descriptor, closed on every way out of the
// scope that holds it.
#include <unistd.h>

class CFileDescriptor {
 public:
  // Takes fd (-1, as a failed open answers, holds nothing).
  explicit CFileDescriptor(int fd) : fd_(fd) {}
  ~CFileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};
