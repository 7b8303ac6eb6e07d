// The file half of the technical report: the texts that Open leaves in `fileReport` and that
// "Info..." shows. The viewer's Open command and the converter's --info write it through these
// functions, so both give the same text for the same file.
#pragma once

#include <cstdint>

#include "til/til_image.h"

// "Til file: %s\nSize: %d bytes\n" with `titleBuffer` (the name as kept there, so the text always
// fits) and `fileSize`; it replaces the whole report.
void WriteReportHead(TilImage& image);

// The plus-sign block with `type`, `sub`, `imgX` and `imgY`, appended to the report. When it does
// not fit, older text is dropped from the front, a whole line at a time where it can be, so the
// newest block is always there to read in full.
void AppendReportBlock(TilImage& image);

// The length of a file as `fileSize` holds it: capped at the largest signed 32-bit value.
std::int32_t ReportedSize(std::int64_t length);
