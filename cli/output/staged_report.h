#pragma once
// CStagedReport: the --report FILE of a run, written beside its final name
// and renamed over it at the end, so that a failed or cancelled run leaves an
// existing FILE as it was. A FILE that exists and is not a regular file (a
// terminal, /dev/null, a pipe) is written directly, as a stream. A symbolic
// link to a regular file has the file it points to replaced.
#include <cstdio>
#include <string>

class CStagedReport {
 public:
  // Raises CInputError when the staged file cannot be made.
  explicit CStagedReport(const std::string& path);
  // Removes the staged file unless Commit succeeded.
  ~CStagedReport();
  CStagedReport(const CStagedReport&) = delete;
  CStagedReport& operator=(const CStagedReport&) = delete;

  // Where the report is written. Owned by this object.
  std::FILE* Stream() const { return stream_; }
  // Writes out and closes the stream: raises CInputError when the report
  // could not be written in full. Nothing is renamed yet.
  void Finish();
  // Finish (when not done), then puts the report at its final name.
  void Commit();

 private:
  std::string shown_;   // the path as given
  std::string final_;   // the file that receives the report
  std::string staged_;  // empty: written directly
  std::FILE* stream_ = nullptr;
  bool finished_ = false;
  bool committed_ = false;
};
