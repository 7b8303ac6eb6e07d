/*
 * Converts 256-colour palettes between the 1032-byte palette file, GIMP and JASC-PAL text, and the
 * raw Adobe colour table. PaletteFormatOf picks a format from the leading bytes, then from the
 * name's ending. ParsePaletteText hands the bytes to that format's parser, and each parser demands
 * exactly 256 entries and fails with a message naming the line or byte at fault. The writers build
 * the same formats from a PaletteColours array. PaletteFileColours and PaletteFileOf read and
 * write entry i at byte 8 + 4 × i.
 */
#include "til/palette_formats.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kEntries = 256;
constexpr std::size_t kAdobeBytes = 3 * kEntries;
constexpr std::size_t kAdobeCountedBytes = kAdobeBytes + 4;  // and a count, a transparent index

// The lines of a text, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // With no '\n' left, find gives npos and substr keeps the rest as the last line. A text
        // ending in '\n' gives no empty last line, because the loop stops once nothing is left.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only one '\r' before the '\n' is dropped, so a '\r' elsewhere in a line stays.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    return line;
}

bool StartsWith(std::string_view text, std::string_view start) {
    // substr stops at the text's end, so a shorter text just compares unequal.
    return text.substr(0, start.size()) == start;
}

std::string LineFault(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// A whole number written in decimal digits alone; nothing when it is not one. Numbers too long to
// be a colour value are kept as a large value, so the message can say it is past 255.
std::optional<unsigned> Digits(std::string_view word) {
    if (word.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping at 1000000 at each step keeps the value from wrapping. "99999999" reads as
        // 1000000, which is still reported as past 255.
        value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 1000000u);
    }
    return value;
}

// The next word of `line` (blanks before it skipped); `line` keeps what follows it.
std::string_view NextWord(std::string_view& line) {
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
}

// Red, green and blue at the start of `line`; `rest` gets what follows them. The reason, when
// they are not there or a value is past 255, names the line.
Result<Rgb> EntryColour(std::string_view line, std::size_t number, std::string_view* rest,
                        const char* shape) {
    unsigned values[3] = {};
    // Each of the three words must be digits alone, so "12," or "-1" is not an entry. Whatever
    // follows the third word goes to `rest`, for the caller to judge.
    for (unsigned& value : values) {
        const std::optional<unsigned> digits = Digits(NextWord(line));
        if (!digits)
            return Status::Failure(LineFault(number, std::string("not an entry (") + shape + ")"));
        if (*digits > 255) {
            return Status::Failure(
                LineFault(number, "a value past 255 (" + std::to_string(*digits) + ")"));
        }
        value = *digits;
    }
    // GIMP passes no `rest`, so a name may follow its colours. JASC asks for `rest` and requires
    // it to be blank.
    if (rest != nullptr) *rest = line;
    return Rgb{static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
               static_cast<std::uint8_t>(values[2])};
}

Status TooFew(std::size_t entries) {
    return Status::Failure("it holds " + std::to_string(entries) +
                           " entries; a palette has exactly 256");
}

Result<PaletteColours> ParseGimp(std::string_view text) {
    const std::vector<std::string_view> lines = LinesOf(text);
    if (lines.empty() || Trimmed(lines[0]) != "GIMP Palette") {
        return Status::Failure(
            LineFault(1, "not a GIMP palette (the first line is not \"GIMP Palette\")"));
    }
    PaletteColours colours{};
    std::size_t entries = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = Trimmed(lines[i]);
        if (line.empty() || line.front() == '#') continue;
        // "Name:" and "Columns:" are skipped only before the first colour. After that, such a line
        // fails as not an entry.
        if (entries == 0 && (StartsWith(line, "Name:") || StartsWith(line, "Columns:"))) continue;
        // A name may follow the colour.
        Result<Rgb> colour =
            EntryColour(line, i + 1, nullptr, "red, green and blue from 0 to 255, then a name");
        if (!colour) return colour.status();
        // The overflow check comes after parsing, so a 257th line that is not an entry reports
        // that fault instead.
        if (entries == kEntries) return Status::Failure(LineFault(i + 1, "more than 256 entries"));
        colours[entries++] = *colour;
    }
    if (entries != kEntries) return TooFew(entries);
    return colours;
}

Result<PaletteColours> ParseJasc(std::string_view text) {
    const std::vector<std::string_view> lines = LinesOf(text);
    if (lines.empty() || Trimmed(lines[0]) != "JASC-PAL") {
        return Status::Failure(
            LineFault(1, "not a JASC-PAL file (the first line is not \"JASC-PAL\")"));
    }
    if (lines.size() < 2 || Trimmed(lines[1]) != "0100") {
        return Status::Failure(LineFault(2, "not version 0100 of JASC-PAL"));
    }
    const std::optional<unsigned> count =
        lines.size() < 3 ? std::nullopt : Digits(Trimmed(lines[2]));
    if (!count) return Status::Failure(LineFault(3, "not the number of entries"));
    if (*count > kEntries) {
        return Status::Failure(LineFault(3, std::to_string(*count) + " entries, more than 256"));
    }
    if (*count < kEntries) {
        return Status::Failure(
            LineFault(3, std::to_string(*count) + " entries; a palette has exactly 256"));
    }
    PaletteColours colours{};
    std::size_t entries = 0;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        const std::string_view line = Trimmed(lines[i]);
        if (line.empty()) continue;
        // Here the overflow check comes before parsing, so any line that is not blank after the
        // 256th entry fails as one too many.
        if (entries == kEntries) return Status::Failure(LineFault(i + 1, "more than 256 entries"));
        std::string_view rest;
        Result<Rgb> colour = EntryColour(line, i + 1, &rest, "red, green and blue from 0 to 255");
        if (!colour) return colour.status();
        // Anything after the third value fails the line, so "1 2 3 4" is not an entry.
        if (!Trimmed(rest).empty()) {
            return Status::Failure(
                LineFault(i + 1, "not an entry (red, green and blue from 0 to 255)"));
        }
        colours[entries++] = *colour;
    }
    if (entries != kEntries) {
        // The line named is the total number of lines, the last one read.
        return Status::Failure("it ends after " + std::to_string(entries) +
                               " of its 256 entries (line " + std::to_string(lines.size()) + ")");
    }
    return colours;
}

Result<PaletteColours> ParseAdobe(std::string_view bytes) {
    if (bytes.size() < kAdobeBytes) {
        return Status::Failure("it ends at byte " + std::to_string(bytes.size()) +
                               ", before the 768 bytes of an Adobe colour table");
    }
    // Only 768 bytes, or 772 with a count and a transparent index after the table, are accepted.
    if (bytes.size() != kAdobeBytes && bytes.size() != kAdobeCountedBytes) {
        return Status::Failure(
            "byte 768: the file goes on past the 768 bytes of an Adobe colour "
            "table (" +
            std::to_string(bytes.size()) + " bytes; 772 with a count)");
    }
    if (bytes.size() == kAdobeCountedBytes) {
        // The count is big-endian, so bytes 0x01 0x00 give 256. The transparent index in bytes
        // 770-771 is never read.
        const unsigned count = static_cast<unsigned>(static_cast<unsigned char>(bytes[768])) << 8 |
                               static_cast<unsigned char>(bytes[769]);
        if (count != kEntries) {
            return Status::Failure("bytes 768-769: the table holds " + std::to_string(count) +
                                   " colours; a palette has exactly 256");
        }
    }
    PaletteColours colours{};
    for (std::size_t i = 0; i < kEntries; ++i) {
        colours[i] = {static_cast<std::uint8_t>(bytes[3 * i]),
                      static_cast<std::uint8_t>(bytes[3 * i + 1]),
                      static_cast<std::uint8_t>(bytes[3 * i + 2])};
    }
    return colours;
}

std::string EntryLine(const Rgb& c) {
    // Three fields of width 3 and two spaces make 11 characters plus the NUL, well within 16.
    char line[16];
    std::snprintf(line, sizeof line, "%3u %3u %3u", unsigned{c.r}, unsigned{c.g}, unsigned{c.b});
    return line;
}

bool EndsWithFolded(std::string_view name, std::string_view ending) {
    // Only the name's characters are folded, so `ending` must already be lower case. The name must
    // also be longer than the ending.
    return name.size() > ending.size() &&
           std::equal(ending.rbegin(), ending.rend(), name.rbegin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

PaletteColours ColoursOf(const Palette& palette) {
    PaletteColours colours{};
    for (std::size_t i = 0; i < kEntries; ++i) {
        // Each entry's fourth byte is dropped by PaletteColour.
        colours[i] = PaletteColour(palette, static_cast<std::uint8_t>(i));
    }
    return colours;
}

std::string GimpPaletteText(const PaletteColours& colours, std::string_view name) {
    std::string shownName(name);
    for (char& c : shownName) {
        // Control characters, meaning those below 0x20 and 0x7F, become spaces, so a newline in
        // the name cannot start a new line of the file.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    std::string text = "GIMP Palette\nName: " + shownName + "\nColumns: 16\n#\n";
    for (std::size_t i = 0; i < kEntries; ++i) {
        // Each entry is the padded colour, a tab, and its index as its name: "  0   0   0\t0".
        text += EntryLine(colours[i]) + "\t" + std::to_string(i) + "\n";
    }
    return text;
}

std::string JascPaletteText(const PaletteColours& colours) {
    // JASC text uses "\r\n" line ends and values without padding.
    std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
    for (const Rgb& c : colours) {
        text +=
            std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\r\n";
    }
    return text;
}

std::string AdobeColourTable(const PaletteColours& colours) {
    std::string bytes;
    bytes.reserve(kAdobeBytes);
    for (const Rgb& c : colours) {
        bytes += static_cast<char>(c.r);
        bytes += static_cast<char>(c.g);
        bytes += static_cast<char>(c.b);
    }
    return bytes;
}

std::optional<PaletteFormat> PaletteFormatOf(std::string_view bytes, std::string_view name) {
    // Content decides before the name, so a file starting "GIMP Palette" is read as GIMP even when
    // it is named .pal. An Adobe table has no signature, so only the .act ending selects it.
    if (StartsWith(bytes, "GIMP Palette")) return PaletteFormat::Gimp;
    if (StartsWith(bytes, "JASC-PAL")) return PaletteFormat::Jasc;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n")) return PaletteFormat::Png;
    if (EndsWithFolded(name, ".gpl")) return PaletteFormat::Gimp;
    if (EndsWithFolded(name, ".pal")) return PaletteFormat::Jasc;
    if (EndsWithFolded(name, ".act")) return PaletteFormat::Adobe;
    if (EndsWithFolded(name, ".png")) return PaletteFormat::Png;
    return std::nullopt;
}

Result<PaletteColours> ParsePaletteText(PaletteFormat format, std::string_view bytes) {
    switch (format) {
        case PaletteFormat::Gimp:
            return ParseGimp(bytes);
        case PaletteFormat::Jasc:
            return ParseJasc(bytes);
        case PaletteFormat::Adobe:
            return ParseAdobe(bytes);
        case PaletteFormat::Png:
            // PNG has no text parser here and falls through to the failure below.
            break;
    }
    return Status::Failure("a PNG's palette is read by the picture readers");
}

Result<PaletteColours> PaletteFileColours(std::string_view bytes) {
    // A longer input is accepted, and bytes past 1032 are ignored.
    if (bytes.size() < kPaletteFileBytes) {
        return Status::Failure("it is " + std::to_string(bytes.size()) +
                               " bytes, shorter than a palette file's 1032");
    }
    PaletteColours colours{};
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::size_t at = kPaletteBlockSkip + 4 * i;
        colours[i] = {static_cast<std::uint8_t>(bytes[at]),
                      static_cast<std::uint8_t>(bytes[at + 1]),
                      static_cast<std::uint8_t>(bytes[at + 2])};
    }
    return colours;
}

std::string PaletteFileOf(const PaletteColours& colours, std::string_view like) {
    // The result keeps the length and bytes of `like`, padded with zeros to at least 1032. Only
    // the three colour bytes of each entry are overwritten, so the 8 leading bytes and each
    // entry's fourth byte carry over from `like`.
    std::string bytes(std::max(kPaletteFileBytes, like.size()), '\0');
    std::copy(like.begin(), like.end(), bytes.begin());
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::size_t at = kPaletteBlockSkip + 4 * i;
        bytes[at] = static_cast<char>(colours[i].r);
        bytes[at + 1] = static_cast<char>(colours[i].g);
        bytes[at + 2] = static_cast<char>(colours[i].b);
    }
    return bytes;
}
