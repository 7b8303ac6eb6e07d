// File-dialog filters in the viewer's own form: pairs of description and pattern separated by "|",
// the list ended by "||" ("Quorvex til files (*.til)|*.til|All files(*.*)|*.*||"). One pattern
// field may hold several patterns separated by ";". Patterns match names case-insensitively, and
// a pattern that ends in ".*" also matches the name without any extension, so "*.*" matches every
// name, including names without a dot.
#pragma once

#include <string>
#include <vector>

namespace win {

struct FileFilterEntry {
    std::string description;
    std::vector<std::string> patterns;  // never empty
};

// The entries in order. The list ends at the first empty description or empty pattern field, or
// at the end of the text; a description without a pattern field is dropped.
std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter);

// "*" matches any run of characters (also none), "?" exactly one character (one UTF-8 sequence);
// letters A-Z match without regard to case; every other character matches only itself.
bool MatchesFilterPattern(const std::string& pattern, const std::string& name);

// True when any pattern of the entry matches the name.
bool MatchesFileFilter(const FileFilterEntry& entry, const std::string& name);

}  // namespace win
