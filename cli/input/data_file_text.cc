#include "cli/input/data_file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "cli/session/cancel_signal.h"
#include "cli/input/csv_text_scanner.h"
#include "cli/input/file_descriptor.h"
#include "cli/input/input_error.h"
#include "cli/input/file_digest.h"
#include "cli/input/file_format_check.h"
#include "cli/input/text_file.h"

namespace {

// Files below this size are read as a stream.
constexpr size_t kPartsFrom = 1 << 20;
// Bytes per read of a part, and bytes per part at least.
constexpr size_t kPieceBytes = 1 << 20;
constexpr size_t kPartBytes = 256 << 10;
// Bytes read between two publications to the digest's thread.
constexpr size_t kDigestStepBytes = 1 << 20;
// The most bytes of a file's start that its signature check sees (a first
// read of a stream).
constexpr size_t kSignatureBytes = 64 * 1024;

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// What the stream checks need of one part: a NUL byte, and the runs of bytes
// without a line break at its ends and inside it.
struct CPartScan {
  bool nul = false;
  bool hasBreak = false;
  size_t head = 0;     // before the first break (the whole part without one)
  size_t tail = 0;     // after the last break
  size_t longest = 0;  // the longest run between two breaks
};

CPartScan ScanPart(std::string_view part) {
  CPartScan scan;
  scan.nul = std::memchr(part.data(), '\0', part.size()) != nullptr;
  size_t run = 0;
  for (const char c : part) {
    if (!IsLineBreak(c)) {
      ++run;
      continue;
    }
    if (scan.hasBreak) scan.longest = std::max(scan.longest, run);
    else scan.head = run;
    scan.hasBreak = true;
    run = 0;
  }
  if (scan.hasBreak) scan.tail = run;
  else scan.head = run;
  return scan;
}

}  // namespace

CDataFileText::CDataFileText(const std::string& path, char separator, bool digest, CThreadPool& pool)
    : path_(path), separator_(separator), digest_(digest) {
  // A regular file is identified before and after the reading: a file
  // rewritten meanwhile would be analysed as a mixture of both versions.
  const CFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat before {};
  const bool regular = fd.Get() >= 0 && fstat(fd.Get(), &before) == 0 && S_ISREG(before.st_mode);
  if (!(regular && pool.Threads() > 1 && static_cast<size_t>(before.st_size) >= kPartsFrom &&
        ReadInParts(fd.Get(), static_cast<size_t>(before.st_size), pool)))
    ReadAsStream(pool);
  if (!regular) return;
  const auto same = [&](const struct stat& after) {
    return after.st_dev == before.st_dev && after.st_ino == before.st_ino &&
           after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec && after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
           after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
  };
  struct stat opened {}, named {};
  if (fstat(fd.Get(), &opened) != 0 || stat(path.c_str(), &named) != 0 || !same(opened) || !same(named) ||
      (inBlock_ ? block_.size() : stream_.size()) != static_cast<size_t>(before.st_size))
    throw CInputError(path + " changed while it was read (its size, time or identity moved); run "
                      "again once it is written in full");
}

bool CDataFileText::ReadInParts(int fd, size_t size, CThreadPool& pool) {
  try {
    block_.resize(size);
  } catch (const std::exception&) {
    return false;  // the stream finds out at the fault or the limit it meets first
  }
  // Range 0, the file's first piece, is read and checked first, so that a
  // file that is no text is refused before the rest is read; the others side
  // by side.
  const size_t parts = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(pool.Threads()) * 2, size / kPartBytes));
  const size_t head = std::min(size, kPieceBytes);
  std::vector<size_t> ends(parts + 1, head);
  for (size_t p = 1; p <= parts; ++p) ends[p] = head + (size - head) * p / parts;
  if (digest_) {
    follower_ = std::make_unique<CDigestFollower>(block_.data());
    follower_->SetRanges(ends);
  }
  std::vector<CPartScan> scans(parts + 1);
  std::atomic<bool> failed{false};
  const auto readRange = [&](size_t r) {
    const size_t begin = r == 0 ? 0 : ends[r - 1];
    for (size_t at = begin; at < ends[r];) {
      if (failed.load(std::memory_order_relaxed) || CancelRequested()) {
        failed = true;
        return;
      }
      const ssize_t n = pread(fd, block_.data() + at, std::min(kPieceBytes, ends[r] - at), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // an error, or the file got shorter
        failed = true;
        return;
      }
      at += static_cast<size_t>(n);
    }
    scans[r] = ScanPart(std::string_view(block_.data() + begin, ends[r] - begin));
    if (follower_ != nullptr) follower_->RangeDone(r);
  };
  readRange(0);
  if (!failed) {
    // The stream's checks of its first piece: the signature (before the NUL
    // bytes of a workbook), then a NUL byte.
    const std::string_view first(block_.data(), head);
    CheckFileSignature(path_, first.substr(0, kSignatureBytes));
    if (scans[0].nul) CTextScanner(path_, separator_).Feed(first);  // raises
    pool.Run(static_cast<int32_t>(parts), [&](int32_t part) { readRange(static_cast<size_t>(part) + 1); });
  }
  char more = 0;
  if (failed || pread(fd, &more, 1, static_cast<off_t>(size)) != 0) {  // or the file grew
    follower_.reset();
    decltype(block_)().swap(block_);
    if (CancelRequested()) throw CCancelledError("reading " + path_);
    return false;
  }
  if (follower_ != nullptr) follower_->Close();
  inBlock_ = true;

  // The stream's checks of the rest: the first NUL byte or over-long line,
  // named by the byte-by-byte scanner.
  bool fault = false;
  size_t run = 0;  // the run of bytes without a line break reaching into the range
  for (const CPartScan& scan : scans) {
    fault = fault || scan.nul || scan.longest > kMaxLineBytes || run + scan.head > kMaxLineBytes;
    run = scan.hasBreak ? scan.tail : run + scan.head;
  }
  fault = fault || run > kMaxLineBytes;  // the last line, which no break ends
  if (fault) CTextScanner(path_, separator_).Feed(Text());  // raises
  return true;
}

void CDataFileText::ReadAsStream(CThreadPool& pool) {
  // With more than one thread the digest follows the reading, as long as
  // the file fits the block reserved for it.
  CCsvStreamCheck check(path_, separator_, stream_);
  bool first = true;
  size_t published = 0;
  ReadTextFileInto(path_, stream_, [&](std::string_view piece) {
    if (first) CheckFileSignature(path_, piece);  // before the NUL bytes of a workbook
    check(piece);
    const bool fits = stream_.size() + piece.size() <= stream_.capacity();
    if (first && digest_ && pool.Threads() > 1 && fits) follower_ = std::make_unique<CDigestFollower>(stream_.data());
    first = false;
    if (follower_ == nullptr) return;
    if (!fits) {
      follower_->Join();  // before the block moves
    } else if (stream_.size() - published >= kDigestStepBytes) {
      published = stream_.size();
      follower_->Publish(published);
    }
  });
  if (follower_ != nullptr) {
    follower_->Publish(stream_.size());
    follower_->Close();
  }
}

std::string CDataFileText::FinishDigest() {
  if (!digest_) return std::string();
  if (follower_ == nullptr) return Sha256Of(Text());
  const size_t digested = follower_->Join();
  follower_->Digest().Update(Text().substr(digested));
  return follower_->Digest().Finish();
}

void CDataFileText::Release() {
  follower_.reset();
  std::string().swap(stream_);
  decltype(block_)().swap(block_);
}
