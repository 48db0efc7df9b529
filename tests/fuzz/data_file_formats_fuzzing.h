#pragma once
// What the fuzz targets of the data file formats share: the bytes written
// as a file of the format's extension, opened as zolv opens a data file.
#include <cstdint>
#include <string_view>

// Opens bytes as a data file named with extension (".sav"), with the
// options that flags selects (no id, a categorical second column, missing
// values dropped or filled in). A data set must be whole: a label and one
// finite value per variable for every case, one descriptor entry per case;
// a refusal must be a bounded message.
void FuzzDataFile(std::string_view bytes, const char* extension, uint8_t flags);
