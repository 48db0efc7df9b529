#pragma once
// Recognises files that are not the UTF-8 CSV text zolv reads, so that the
// user learns what the file looks like and how to export it, instead of a
// field-count error far into the file. Both raise CInputError.
#include <string>
#include <string_view>

struct CCsvTable;

// Refuses, from the first bytes of a file, an Excel workbook (xlsx or the
// older xls) and UTF-16 text.
void CheckFileSignature(const std::string& file, std::string_view head);
// Refuses bytes that are not well-formed UTF-8, naming the line of the first
// bad byte.
void CheckUtf8Text(const std::string& file, std::string_view text);
// True when text is well-formed UTF-8 (the test CheckUtf8Text makes).
bool IsUtf8Text(std::string_view text);

// For a table read with the comma as separator whose header came out as one
// field: refuses it when that field holds tabs or semicolons, naming --sep.
void CheckSemicolonHeader(const CCsvTable& table);
