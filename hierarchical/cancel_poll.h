#pragma once
// CCancelPoll: the host's cancel poll inside a long agglomeration, paced by
// the time spent: the loops call Canceled() after each piece of work (a merge,
// a case joined to the spanning tree, a block of distance rows), and the host
// is asked only when the interval has passed since the last question, so
// that a cancel is answered within the interval plus one piece of work
// whatever the size of the data. Used on the calling thread only.
#include <chrono>
#include <functional>
#include <utility>

class CCancelPoll {
 public:
  // poll asks the host and answers true on a cancel (it sends the cancel
  // line itself); it is not called again after answering true. A null poll
  // never cancels.
  CCancelPoll(std::function<bool()> poll, double intervalSeconds)
      : poll_(std::move(poll)),
        interval_(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(intervalSeconds))),
        next_(Clock::now() + interval_) {}

  // True once the host cancelled; asks it when the interval has passed.
  bool Canceled() {
    if (canceled_ || !poll_) return canceled_;
    const Clock::time_point now = Clock::now();
    if (now < next_) return false;
    canceled_ = poll_();
    next_ = Clock::now() + interval_;
    return canceled_;
  }
  bool WasCanceled() const { return canceled_; }

 private:
  using Clock = std::chrono::steady_clock;
  std::function<bool()> poll_;
  Clock::duration interval_;
  Clock::time_point next_;
  bool canceled_ = false;
};

// Canceled() of poll, or false without one.
inline bool CancelRequested(CCancelPoll* poll) { return poll != nullptr && poll->Canceled(); }
