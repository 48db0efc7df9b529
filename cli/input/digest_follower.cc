/*
 * The filling side moves a published mark forward under the mutex and wakes one thread, which
 * hashes the bytes between its own mark and the published one with the lock released. Joining
 * closes first, lets that thread work off what is published, then collects its byte count and any
 * exception.
 */
#include "cli/input/digest_follower.h"

#include <utility>

CDigestFollower::CDigestFollower(const char* base) : base_(base), thread_([this] { Run(); }) {}

CDigestFollower::~CDigestFollower() {
  try {
    Join();
  } catch (...) {  // the digest is not needed when the reading failed
  }
}

void CDigestFollower::Publish(size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    published_ = size;
  }
  wake_.notify_one();
}

void CDigestFollower::SetRanges(std::vector<size_t> ends) {
  std::lock_guard<std::mutex> lock(mutex_);
  rangeDone_.assign(ends.size(), false);
  rangeEnds_ = std::move(ends);
  nextRange_ = 0;
}

void CDigestFollower::RangeDone(size_t r) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rangeDone_[r] = true;
    while (nextRange_ < rangeDone_.size() && rangeDone_[nextRange_]) ++nextRange_;
    // Ranges may finish out of order: with ends 10, 20 and 30, finishing 0 and then 2 leaves the
    // mark at 10, and finishing 1 moves it to 30.
    if (nextRange_ > 0) published_ = rangeEnds_[nextRange_ - 1];
  }
  wake_.notify_one();
}

void CDigestFollower::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  wake_.notify_one();
}

size_t CDigestFollower::Join() {
  if (thread_.joinable()) {
    Close();
    thread_.join();
  }
  // Clearing the stored failure lets a second Join, such as the destructor's, return instead of
  // raising it again.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return digested_;
}

void CDigestFollower::Run() {
  try {
    for (;;) {
      size_t target = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return published_ > digested_ || closed_; });
        target = published_;
        if (target <= digested_) return;  // closed, and everything digested
      }
      digest_.Update(std::string_view(base_ + digested_, target - digested_));
      digested_ = target;
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
}
