#pragma once
// CDigestFollower: the SHA-256 of a block of text, computed on a thread of
// its own while the block is being filled. The filler publishes how far the
// block is final, either as a size (a stream read from the start) or range by
// range (parts read side by side, digested in order as the ranges before
// them complete); the thread digests up to there.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/input/file_digest.h"

class CDigestFollower {
 public:
  // Follows the block at base. REQUIRES: the block stays where it is, and
  // its published bytes unchanged, until Join.
  explicit CDigestFollower(const char* base);
  // Joins the thread; a failure of the digest is dropped.
  ~CDigestFollower();
  CDigestFollower(const CDigestFollower&) = delete;
  CDigestFollower& operator=(const CDigestFollower&) = delete;

  // The first size bytes are final.
  void Publish(size_t size);
  // The block is filled in ranges ending at ends (ascending); RangeDone(r)
  // says that range r is final.
  void SetRanges(std::vector<size_t> ends);
  void RangeDone(size_t r);
  // Nothing more is published: the thread ends once it has digested what was.
  void Close();
  // Closes, waits for the thread and answers how many bytes it digested;
  // raises a failure of the digest.
  size_t Join();
  // The digest so far; only after Join.
  CSha256& Digest() { return digest_; }

 private:
  void Run();

  const char* base_;
  CSha256 digest_;
  std::mutex mutex_;
  std::condition_variable wake_;
  size_t published_ = 0;            // guarded by mutex_
  bool closed_ = false;             // guarded by mutex_
  std::vector<size_t> rangeEnds_;   // guarded by mutex_
  std::vector<bool> rangeDone_;     // guarded by mutex_
  size_t nextRange_ = 0;            // the first range not done; guarded by mutex_
  size_t digested_ = 0;             // the thread's own until it is joined
  std::exception_ptr failure_;      // the thread's own until it is joined
  std::thread thread_;              // last: starts once the rest is set up
};
