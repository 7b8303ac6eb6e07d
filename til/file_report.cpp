/*
 * Builds the text report shown for a .til file. A head line carries the title and size, and each
 * picture adds a block with its type, sub and dimensions. The report lives in a fixed-length text,
 * so when a new block would not fit, the oldest text is dropped at a line boundary. FileReport
 * does head and one block in a single call.
 */
#include "til/file_report.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {

// Sizes are printed with %d, which is why ReportedSize clamps lengths to int32.
constexpr char kReportHead[] = "Til file: %s\nSize: %d bytes\n";
constexpr char kReportBlock[] =
    "+++++++++++++++++++++++++++++++++++++++++\ntype:%d sub:%d\nimgX:%d imgY:%d\n\n"
    "+++++++++++++++++++++++++++++++++++++++++\n";

// Formatting takes two passes: the first measures, the second writes. va_copy is needed because
// the first vsnprintf uses up `args`; a length of 0 or an error gives an empty string.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

template <std::size_t N>
void AppendKeepingNewest(FixedText<N>& report, std::string_view block) {
    if (report.size() + block.size() <= FixedText<N>::kMaxLength) {
        report.Append(block);
        return;
    }
    std::string_view old = report.view();
    // Drop the excess, then extend to the end of the line holding byte drop-1: with kMaxLength
    // 100, size 90, block 20 and a newline at 14, drop goes from 10 to 15.
    std::size_t drop = report.size() + block.size() - FixedText<N>::kMaxLength;
    if (drop < old.size()) {
        std::size_t lineEnd = old.find('\n', drop > 0 ? drop - 1 : 0);
        // With no later newline, the cut falls mid-line at the bare excess.
        if (lineEnd != std::string_view::npos) drop = lineEnd + 1;
    }
    // When the excess reaches the whole old text, nothing of it is kept.
    std::string kept = drop < old.size() ? std::string(old.substr(drop)) : std::string();
    report.Set(kept);
    report.Append(block);
}

}  // namespace

void WriteReportHead(ReportText& report, std::string_view title, std::int32_t fileSize) {
    TitleText kept;
    // The title goes through TitleText so that %s gets a terminated string, which a string_view
    // need not be.
    kept.Set(title);
    report.Set(Format(kReportHead, kept.c_str(), fileSize));
}

void AppendReportBlock(ReportText& report, const TilImage& image) {
    AppendKeepingNewest(report,
                        Format(kReportBlock, image.type, image.sub, image.imgX, image.imgY));
}

std::string FileReport(std::string_view title, const TilImage& image) {
    ReportText report;
    // The head replaces any earlier text, then one block is appended.
    WriteReportHead(report, title, image.fileSize);
    AppendReportBlock(report, image);
    return report.str();
}

std::int32_t ReportedSize(std::int64_t length) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // Longer lengths clamp to the int32 maximum: 3,000,000,000 prints as 2147483647.
    return static_cast<std::int32_t>(length < kMax ? length : kMax);
}
