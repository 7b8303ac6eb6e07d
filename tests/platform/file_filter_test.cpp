// The viewer's file-dialog filters: parsing of "description|pattern|...||" and the matching of
// names, case-insensitive, with "*.*" matching every name.
#include "platform/window/file_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using win::FileFilterEntry;
using win::MatchesFileFilter;
using win::MatchesFilterPattern;
using win::ParseFileFilter;

namespace {

// One parsing case: the filter string handed to ParseFileFilter and the description and pattern
// list each entry should come out with, in order.
struct ParseCase {
    std::string filter;
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;
};

// Turns parsed entries into plain pairs of description and patterns, so that EXPECT_EQ can compare
// a whole parse with a case's expected pairs in one step.
std::vector<std::pair<std::string, std::vector<std::string>>> Flatten(
    const std::vector<FileFilterEntry>& entries) {
    std::vector<std::pair<std::string, std::vector<std::string>>> flat;
    flat.reserve(entries.size());
    for (const FileFilterEntry& e : entries) flat.emplace_back(e.description, e.patterns);
    return flat;
}

}  // namespace

// In the third case a pattern field is split at ';', spaces around each pattern are trimmed and
// empty pieces are dropped: "*.spl; pal.* ;;" is expected to give exactly "*.spl" and "pal.*".
TEST(FileFilter, ParsesPairsUpToTheEnd) {
    const std::vector<ParseCase> cases = {
        {"Quorvex til files (*.til)|*.til|All files(*.*)|*.*||",
         {{"Quorvex til files (*.til)", {"*.til"}}, {"All files(*.*)", {"*.*"}}}},
        {"TGA (*.TGA)|*.TGA|All files(*.*)|*.*||",
         {{"TGA (*.TGA)", {"*.TGA"}}, {"All files(*.*)", {"*.*"}}}},
        {"Palettes|*.spl; pal.* ;;|Rest|*||", {{"Palettes", {"*.spl", "pal.*"}}, {"Rest", {"*"}}}},
        // Without the final "||" the pairs still count; a lone description is dropped.
        {"A|*.a|B|*.b", {{"A", {"*.a"}}, {"B", {"*.b"}}}},
        {"A|*.a|B", {{"A", {"*.a"}}}},
        // The list ends at the first empty field.
        {"A|*.a||B|*.b||", {{"A", {"*.a"}}}},
        {"A||B|*.b||", {}},
        {"", {}},
        {"||", {}},
    };
    for (const ParseCase& c : cases) {
        // Streaming the filter string names the failing case in the message.
        EXPECT_EQ(Flatten(ParseFileFilter(c.filter)), c.entries) << c.filter;
    }
}

// The cases pin down the edges: only ASCII letters fold, "*.*" matches a name with no dot or an
// empty name, "pal.*" matches plain "pal", and '?' stands for one UTF-8 character, not one byte.
TEST(FileFilter, MatchesNamesLikeTheViewersFileDialogs) {
    struct MatchCase {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const MatchCase cases[] = {
        {"*.til", "knight.til", true},
        {"*.til", "KNIGHT.TIL", true},
        {"*.til", "Knight.Til", true},
        {"*.til", "knight.tilx", false},
        {"*.til", "knight.til.bak", false},
        {"*.til", ".til", true},
        {"*.til", "til", false},
        {"*.TGA", "out.tga", true},
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.*", "", true},
        {"pal.*", "pal.x", true},
        {"pal.*", "PAL.SPL", true},
        {"pal.*", "pal.", true},
        {"pal.*", "pal", true},
        {"pal.*", "palette", false},
        {"pal.*", "xpal.x", false},
        {"?.spl", "1.spl", true},
        {"?.spl", "12.spl", false},
        {"?.spl", "я.spl", true},  // one character, two bytes
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abcabc", true},
        {"a*b*c", "aXbY", false},
        {"*", "anything at all", true},
        {"", "", true},
        {"", "a", false},
        {"я.til", "я.til", true},
        {"я.til", "Я.til", false},  // only A-Z fold
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(MatchesFilterPattern(c.pattern, c.name), c.matches)
            << c.pattern << " on \"" << c.name << "\"";
    }
}

// An entry matches a name when any one of its patterns does: "7.SPL" passes through "*.spl" by
// folding and "pal.bin" through "pal.*", while "knight.til" meets neither.
TEST(FileFilter, AnyPatternOfAnEntryMatches) {
    std::vector<FileFilterEntry> entries = ParseFileFilter("Palettes|*.spl;pal.*||");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(MatchesFileFilter(entries[0], "7.SPL"));
    EXPECT_TRUE(MatchesFileFilter(entries[0], "pal.bin"));
    EXPECT_FALSE(MatchesFileFilter(entries[0], "knight.til"));
}

// The pattern has ten stars each followed by 'a', then a final 'b'; the name of 5000 'a's fails
// only at that last 'b', which is where a naive matcher would retry every way of spreading the
// stars.
TEST(FileFilter, LongHostileNamesMatchQuickly) {
    // Many stars against a long name that almost matches: no exponential backtracking.
    std::string pattern = "*a*a*a*a*a*a*a*a*a*a*b";
    std::string name(5000, 'a');
    EXPECT_FALSE(MatchesFilterPattern(pattern, name));
    // With the 'b' appended the same pattern must match, so the quick failure is not bought by
    // missing real matches.
    name += 'b';
    EXPECT_TRUE(MatchesFilterPattern(pattern, name));
}
