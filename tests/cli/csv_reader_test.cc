/*
 * Checks how CSV text becomes rows and numbers, and how faults are reported. Tables of small
 * inputs go through CCsvReader::Parse, and the resulting rows or the text of the CInputError are
 * compared with what is expected; the number parsers are then run on fields of parsed rows.
 * ReadFile is tried on an endless pipe and on a path that does not exist.
 */
#include "cli/input/csv_reader.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/input/input_error.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows AllRows(const CCsvTable& table) {
  Rows rows{table.header.fields};
  for (const CCsvRow& row : table.rows) rows.push_back(row.fields);
  return rows;
}

// Gives the fault's message, or "no error" when the text parses, so that a search for the expected
// message then fails. The string_view carries its length, so NUL bytes in text reach the parser.
std::string ErrorOf(std::string_view text) {
  try {
    CCsvReader::Parse("f.csv", text);
  } catch (const CInputError& e) {
    return e.what();
  }
  return "no error";
}

TEST(CsvReader, SplitsFieldsUnderEveryQuotingAndLineEndRule) {
  struct CExample {
    const char* name;
    std::string text;
    Rows rows;
  };
  // The byte order mark is a literal of its own because a hex escape takes in every hex digit
  // after it: the "ca" of "case" would otherwise become part of \xBF.
  const std::vector<CExample> cases = {
      {"plain LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"no final line break", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"CRLF", "a,b\r\n1,2\r\n3,4\r\n", {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
      {"lone CR", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},
      {"byte order mark", "\xEF\xBB\xBF" "case,x\n1,2\n", {{"case", "x"}, {"1", "2"}}},
      {"quoted comma and doubled quote", "\"a,b\",\"say \"\"hi\"\"\"\n1,2\n",
       {{"a,b", "say \"hi\""}, {"1", "2"}}},
      {"empty quoted and empty plain fields", "a,b,c\n\"\",,3\n", {{"a", "b", "c"}, {"", "", "3"}}},
      {"line break inside quotes", "\"two\nlines\",b\r\n1,2\r\n", {{"two\nlines", "b"}, {"1", "2"}}},
      {"blank lines skipped", "a\n\n1\r\n\r\n2\n\n", {{"a"}, {"1"}, {"2"}}},
      {"trailing comma is an empty field", "a,b\n1,\n", {{"a", "b"}, {"1", ""}}},
  };
  for (const CExample& c : cases) EXPECT_EQ(AllRows(CCsvReader::Parse("f.csv", c.text)), c.rows) << c.name;
}

TEST(CsvReader, CountsLinesAcrossBlankLinesAndQuotedBreaks) {
  const CCsvTable table = CCsvReader::Parse("f.csv", "a,b\r\n\r\n\"x\r\ny\",1\r\n2,3\r\n");
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.header.line, 1);
  EXPECT_EQ(table.rows[0].line, 3);
  EXPECT_EQ(table.rows[1].line, 5);
}

TEST(CsvReader, RefusesBrokenFilesNamingFileLineAndColumn) {
  struct CExample {
    const char* name;
    std::string text;
    std::string expected;  // the message must contain this
  };
  // For a wrong field count the column is the first one missing or the first one extra. Texts with
  // a NUL are built with an explicit length, as the literal alone would end at that byte. The long
  // quoted field is made of 11-byte lines, so it passes the field limit without any line passing
  // the line limit.
  const std::vector<CExample> cases = {
      {"empty", "", "f.csv: the file is empty"},
      {"only blank lines and a BOM", "\xEF\xBB\xBF\r\n\n", "f.csv: the file is empty"},
      {"too few fields", "a,b,c\n1,2,3\n1,2\n", "f.csv, line 3, column 3: 2 fields where the header has 3"},
      {"too many fields", "a,b\n1,2,3\n", "f.csv, line 2, column 3: 3 fields where the header has 2"},
      {"unclosed quote", "a,b\n1,\"2\n3,4\n", "f.csv, line 2, column 2: a quoted field is not closed"},
      {"text after closing quote", "a,b\n\"1\"x,2\n", "f.csv, line 2, column 1: text after the closing quote"},
      {"quote inside plain field", "a,b\n1,2\"\n", "f.csv, line 2, column 2: a quote inside an unquoted field"},
      {"NUL in a header name", std::string("case,x\0y\n1,2\n", 13), "f.csv, line 1, column 2: a NUL byte"},
      {"NUL in a quoted value", std::string("a,b\n1,\"2\0\"\n", 12), "f.csv, line 2, column 2: a NUL byte"},
      {"line beyond 1 MiB", "a,b\n1," + std::string(kMaxLineBytes, '5') + "\n",
       "f.csv, line 2, column 2: the line is longer than 1048576 bytes"},
      {"quoted field beyond 1 MiB over many lines",
       "a,b\n1,\"" + [] { std::string t; while (t.size() <= kMaxFieldBytes) t += "0123456789\n"; return t; }() + "\"\n",
       "f.csv, line 2, column 2: the field is longer than 1048576 bytes"},
  };
  for (const CExample& c : cases) EXPECT_NE(ErrorOf(c.text).find(c.expected), std::string::npos)
      << c.name << ": " << ErrorOf(c.text);
}

TEST(CsvReader, ReadsNumbersAndRefusesEverythingElse) {
  const CCsvTable table = CCsvReader::Parse("f.csv",
      "case,x\n1, 2.5\n+2,-1e-3\n3,+4\n4,1E2\n"
      "5,\n6,abc\n7,nan\n8,inf\n9,1e999\n10,1.5.2\n");
  const std::vector<double> good = {2.5, -1e-3, 4.0, 100.0};
  for (size_t r = 0; r < good.size(); ++r)
    EXPECT_EQ(ParseNumberField(table, table.rows[r], 1), good[r]) << "row " << r;

  const std::vector<std::string> bad = {
      "line 6, column 2: missing value (x)",
      "line 7, column 2: \"abc\" is not a number (x)",
      "line 8, column 2: \"nan\" is not a finite number",
      "line 9, column 2: \"inf\" is not a finite number",
      "line 10, column 2: \"1e999\" is beyond the range of numbers",
      "line 11, column 2: \"1.5.2\" is not a number",
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    try {
      ParseNumberField(table, table.rows[good.size() + i], 1);
      ADD_FAILURE() << "accepted row " << good.size() + i;
    } catch (const CInputError& e) {
      EXPECT_NE(std::string(e.what()).find(bad[i]), std::string::npos) << e.what();
    }
  }
}

TEST(CsvReader, ReadsWholeNumbersOnly) {
  const CCsvTable table =
      CCsvReader::Parse("f.csv", "case\n 12 \n+7\n-3\n1.0\n2147483648\nx\n");
  EXPECT_EQ(ParseIntegerField(table, table.rows[0], 0, "case number"), 12);
  EXPECT_EQ(ParseIntegerField(table, table.rows[1], 0, "case number"), 7);
  EXPECT_EQ(ParseIntegerField(table, table.rows[2], 0, "case number"), -3);
  // These rows hold 1.0, 2147483648 (one above the largest signed 32-bit number) and x.
  for (size_t r = 3; r < 6; ++r)
    EXPECT_THROW(ParseIntegerField(table, table.rows[r], 0, "case number"), CInputError) << r;
}

TEST(CsvReader, StopsReadingAStreamAtItsFirstFault) {
  // By default a write to a pipe without readers would end the whole test process; with the signal
  // ignored, write returns an error instead.
  signal(SIGPIPE, SIG_IGN);
  // An endless stream without line ends, and one of NUL bytes: both are
  // refused once the limit (or the first byte) is reached, not read to the end.
  for (const char byte : {'7', '\0'}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The writer needs its own thread, since a pipe holds a limited amount and write blocks until
    // the reader takes some out.
    std::thread writer([&] {
      const std::string chunk(4096, byte);
      while (write(ends[1], chunk.data(), chunk.size()) > 0) {
      }
      close(ends[1]);
    });
    std::string message;
    try {
      CCsvReader::ReadFile("/dev/fd/" + std::to_string(ends[0]));
    } catch (const CInputError& e) {
      message = e.what();
    }
    // This has to come before the join: with a read end still open, the writer would block on the
    // full pipe and never finish.
    close(ends[0]);  // the writer now fails with EPIPE and ends
    writer.join();
    EXPECT_NE(message.find(byte == '\0' ? "line 1, column 1: a NUL byte" : "line 1, column 1: the line is longer"),
              std::string::npos) << message;
  }
}

TEST(CsvReader, NamesAMissingFile) {
  try {
    CCsvReader::ReadFile("/nonexistent/dir/data.csv");
    FAIL();
  } catch (const CInputError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/data.csv: cannot open"), std::string::npos);
  }
}

}  // namespace
