/*
 * Turns a filter string into description and pattern entries and matches file names against them.
 * ParseFileFilter splits the text on "|" into pairs, then splits each pattern field on ";" and
 * trims the spaces. MatchesFileFilter tries each pattern of an entry through MatchesFilterPattern.
 * That runs the wildcard matcher and, for a pattern ending in ".*", tries again without those two
 * characters.
 */
#include "platform/window/file_filter.h"

#include <cstddef>

namespace win {

namespace {

// Separators give empty parts rather than being skipped: "a||" yields "a", "" and "".
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string Trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(' ');
    // Only spaces are trimmed; text made only of spaces gives an empty string, which the caller
    // discards.
    if (begin == std::string::npos) return {};
    std::size_t end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

// Folds ASCII letters only; every other byte, UTF-8 included, must match exactly.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the UTF-8 sequence that starts at name[i] (at least 1, never past the end).
std::size_t SequenceLength(const std::string& name, std::size_t i) {
    std::size_t length = 1;
    // UTF-8 continuation bytes have the top bits 10.
    while (i + length < name.size() &&
           (static_cast<unsigned char>(name[i + length]) & 0xC0u) == 0x80u) {
        ++length;
    }
    return length;
}

// Wildcard matching with one remembered star: on a mismatch the last star takes one more
// character. Runs in time proportional to pattern length times name length at worst.
bool MatchWildcards(const std::string& pattern, const std::string& name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // Records where the star is and where the name stood; at first the star matches
            // nothing.
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            // "?" takes a whole UTF-8 sequence, so "?.til" matches a name whose first character
            // takes several bytes.
            n += SequenceLength(name, n);
        } else if (p < pattern.size() && Fold(pattern[p]) == Fold(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            starN += SequenceLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter) {
    std::vector<FileFilterEntry> entries;
    std::vector<std::string> fields = Split(filter, '|');
    // Only complete pairs are read: "A|*.a|B" drops "B".
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        // The empty field of the "||" terminator ends the list; any text after it is ignored.
        if (fields[i].empty() || fields[i + 1].empty()) break;
        FileFilterEntry entry;
        entry.description = fields[i];
        for (const std::string& part : Split(fields[i + 1], ';')) {
            std::string pattern = Trim(part);
            if (!pattern.empty()) entry.patterns.push_back(pattern);
        }
        // A pattern field holding only spaces or semicolons also ends the list.
        if (entry.patterns.empty()) break;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool MatchesFilterPattern(const std::string& pattern, const std::string& name) {
    if (MatchWildcards(pattern, name)) return true;
    // A trailing ".*" stands for "any extension or none".
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
        return MatchWildcards(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

bool MatchesFileFilter(const FileFilterEntry& entry, const std::string& name) {
    for (const std::string& pattern : entry.patterns) {
        if (MatchesFilterPattern(pattern, name)) return true;
    }
    return false;
}

}  // namespace win
