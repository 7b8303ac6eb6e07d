// The file half of the technical report: the text "Info..." shows below the display's half and
// tilconv's --info prints. It is made from the image state's facts only; who keeps it keeps it in
// a ReportText of their own (the viewer one for its whole life, tilconv one per file), so the
// viewer and the converter give the same text for the same file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "til/fixed_text.h"
#include "til/til_image.h"

// The report as it is kept: at most 299 characters.
using ReportText = FixedText<300>;
// A file's title as the report names it: its first 255 characters.
using TitleText = FixedText<256>;

// "Til file: %s\nSize: %d bytes\n" with `title` (cut to what a TitleText holds, so the text always
// fits) and `fileSize`; it replaces the whole report.
void WriteReportHead(ReportText& report, std::string_view title, std::int32_t fileSize);

// The plus-sign block with the image's `type`, `sub`, `imgX` and `imgY`, appended to the report.
// When it does not fit, older text is dropped from the front, a whole line at a time where it can
// be, so the newest block is always there to read in full.
void AppendReportBlock(ReportText& report, const TilImage& image);

// The report of one file just read (ReadTilFile): its head with `title`, then its block.
std::string FileReport(std::string_view title, const TilImage& image);

// The length of a file as `fileSize` holds it: capped at the largest signed 32-bit value.
std::int32_t ReportedSize(std::int64_t length);
