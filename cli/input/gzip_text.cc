/*
 * Inflates a gzip file held in memory in one loop: input is fed in pieces, output is drained
 * through a fixed buffer, and the total is checked against the limit after every step. The reason
 * for leaving the loop, kept in status, decides between returning the bytes and an error.
 */
#include "cli/input/gzip_text.h"

#include <zlib.h>

#include <algorithm>

#include "cli/input/input_error.h"

std::string InflateGzip(const std::string& file, std::string_view compressed, size_t limit) {
  std::string out;
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    throw CInputError(file + ": cannot start reading the gzip file");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  size_t left = compressed.size();
  char buffer[1 << 16];
  int status = Z_OK;
  while (true) {
    if (stream.avail_in == 0 && left > 0) {
      // avail_in is a uInt, narrower than size_t, so larger input goes in by pieces of at most 1
      // GiB.
      const uInt take = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
      stream.avail_in = take;
      left -= take;
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Checked per buffer, so out passes limit by at most 64 KiB before the refusal.
    if (out.size() > limit) {
      inflateEnd(&stream);
      throw CInputError(file + ": the gzip file inflates to more than " + std::to_string(limit >> 30) +
                        " GiB, more than zolv reads");
    }
    if (status == Z_STREAM_END) {
      // Another member may follow (files joined with cat).
      if (stream.avail_in == 0 && left == 0) break;
      // The reset keeps next_in and avail_in, so inflating resumes right behind the finished
      // member.
      if (inflateReset(&stream) != Z_OK) break;
      continue;
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && left == 0) break;  // cut short
    if (status != Z_OK) break;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END)
    throw CInputError(file + ": the gzip file is " +
                      (status == Z_BUF_ERROR ? std::string("cut short") : "damaged (" +
                       std::string(stream.msg != nullptr ? stream.msg : "not gzip data") + ")"));
  return out;
}
