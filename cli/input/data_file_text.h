#pragma once
// CDataFileText: the bytes of a data file as the data reader takes them,
// read with the serial reader's checks (CCsvReader::ReadFile: the workbook
// and UTF-16 signatures, no NUL byte, no line longer than kMaxLineBytes,
// Ctrl-C) and the faults named as it names them, and their SHA-256 computed
// on a thread of its own as they arrive.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/data/data_set.h"
#include "cli/input/digest_follower.h"
#include "foundation/thread_pool.h"

class CDataFileText {
 public:
  // Reads path, whose fields are separated by separator. With more than one
  // thread in pool a regular file is read in parts side by side, and checked
  // once it is in; anything else (a pipe, a device, one thread, a file that
  // changes while it is read) is read as a stream, checked piece by piece.
  // Without digest no SHA-256 is computed. A regular file whose size,
  // modification or change time or inode differs after the reading from
  // before it is refused: "PATH changed while it was read". Raises
  // CInputError, or CCancelledError("reading PATH") on Ctrl-C.
  CDataFileText(const std::string& path, char separator, bool digest, CThreadPool& pool);

  std::string_view Text() const { return inBlock_ ? std::string_view(block_.data(), block_.size()) : stream_; }
  // The SHA-256 of the text in hex, once it has all been digested (empty
  // without digest). Call once, before Release.
  std::string FinishDigest();
  // Lets the text go.
  void Release();

 private:
  // Reads a regular file of size bytes in parts; false when it could not be
  // read so (an error, or a size that changed), to be read as a stream.
  bool ReadInParts(int fd, size_t size, CThreadPool& pool);
  void ReadAsStream(CThreadPool& pool);

  const std::string& path_;
  char separator_;
  bool digest_;
  std::string stream_;
  std::vector<char, CDefaultInitAllocator<char>> block_;
  bool inBlock_ = false;
  std::unique_ptr<CDigestFollower> follower_;
};
