/*
 * Sorts, filters and steps through the file names of one folder. CompareNatural sets the order,
 * the name tests pick .til and palette files, ListFolder reads a folder's regular files and sorts
 * them in that order, and StepInFolder moves from a current name within such a list.
 * StepInFolder's binary searches need the list sorted by NaturalLess, and ListFolder gives it
 * sorted that way. The path helpers only spell paths through std::filesystem and read nothing from
 * disk.
 */
#include "til/folder_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII 'A' to 'Z' fold, by setting bit 0x20 ('A' 0x41 becomes 'a' 0x61). Bytes of 0x80 and
// up stay as they are and compare as unsigned, so they come after all ASCII.
unsigned char Folded(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u | 0x20u) : u;
}

// A name shorter than the prefix fails here, before std::equal could read past its end.
bool StartsWithFolded(std::string_view name, std::string_view start) {
    if (name.size() < start.size()) return false;
    return std::equal(start.begin(), start.end(), name.begin(),
                      [](char a, char b) { return Folded(a) == Folded(b); });
}

}  // namespace

int CompareNatural(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Two digit runs meeting at the same place compare as numbers. For "f007x" against "f10x"
        // the zeros are skipped, the runs "7" and "10" differ in length, and so the first name is
        // smaller.
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Leading zeros do not change a number's value.
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            // Without leading zeros, the longer run of digits is the larger number.
            if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
            // Runs of equal length compare digit by digit, which for digits gives the same order
            // as their values: "29" against "31" gives -1.
            const int digits = a.substr(i, endA - i).compare(b.substr(j, endB - j));
            if (digits != 0) return digits < 0 ? -1 : 1;
            // Both sides go on after their runs, so "f02" and "f2" reach their ends together.
            i = endA;
            j = endB;
            continue;
        }
        // A digit meeting a non-digit also lands here and compares as a folded byte, so '1' (0x31)
        // comes before '_' and before letters.
        const unsigned char ca = Folded(a[i]);
        const unsigned char cb = Folded(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name runs out first with all else equal, the shorter name comes first.
    const bool aLeft = i < a.size();
    const bool bLeft = j < b.size();
    if (aLeft != bLeft) return aLeft ? 1 : -1;
    // Names that are equal in natural order ("A.til" and "a.til", "f02" and "f2") fall back to raw
    // bytes, so only identical names give 0. "A.til" comes first because 'A' is 0x41, and "f02"
    // comes first because '0' is below '2'.
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

bool EndsWithFolded(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    // Only the last ending.size() characters are compared. The length check keeps substr from
    // starting before the name.
    const std::string_view tail = name.substr(name.size() - ending.size());
    return std::equal(tail.begin(), tail.end(), ending.begin(),
                      [](char a, char b) { return Folded(a) == Folded(b); });
}

bool IsTilFileName(std::string_view name) { return EndsWithFolded(name, ".til"); }

bool IsPaletteFileName(std::string_view name) {
    // "PAL.01" counts as well as "x.SPL".
    return EndsWithFolded(name, ".spl") || StartsWithFolded(name, "pal.");
}

std::optional<std::string> StepInFolder(const std::vector<std::string>& names,
                                        std::string_view current, FolderStep step) {
    if (names.empty()) return std::nullopt;
    const std::string* found = nullptr;
    switch (step) {
        case FolderStep::First:
            found = &names.front();
            break;
        case FolderStep::Last:
            found = &names.back();
            break;
        case FolderStep::Next: {
            // upper_bound finds the first name ordered after `current`, whether `current` is
            // listed or not. With "a1" and "a3" listed and current "a2", Next gives "a3".
            auto after = std::upper_bound(names.begin(), names.end(), current,
                                          [](std::string_view value, const std::string& name) {
                                              return NaturalLess(value, name);
                                          });
            if (after != names.end()) found = &*after;
            break;
        }
        case FolderStep::Previous: {
            // lower_bound finds the first name not before `current`, and the entry ahead of it is
            // the nearest earlier one. From "a2" in "a1" and "a3", Previous gives "a1".
            auto at = std::lower_bound(names.begin(), names.end(), current,
                                       [](const std::string& name, std::string_view value) {
                                           return NaturalLess(name, value);
                                       });
            if (at != names.begin()) found = &*(at - 1);
            break;
        }
    }
    // First and Last can land on `current` itself, and that counts as no step.
    if (found == nullptr || *found == current) return std::nullopt;
    return *found;
}

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string OpenableFolderOf(const std::string& path) {
    std::string folder = FolderOf(path);
    // A bare name such as "x.til" has an empty parent, which becomes "." so that it can be opened
    // as a folder.
    return folder.empty() ? "." : folder;
}

std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string InFolder(const std::string& folder, const std::string& name) {
    // An empty folder leaves the name bare, with no separator in front.
    if (folder.empty()) return name;
    return (std::filesystem::path(folder) / name).string();
}

std::vector<std::string> ListFolder(const std::string& folder, bool (*keep)(std::string_view)) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads keep the listing from throwing. An unreadable folder gives an empty
    // list, and an error while stepping ends the listing with the names gathered so far.
    std::filesystem::directory_iterator it(
        folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder), error);
    if (error) return names;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        std::error_code kindError;
        // A link to a regular file counts, as the file dialog lists it too.
        if (!it->is_regular_file(kindError) || kindError) continue;
        std::string name = it->path().filename().string();
        if (keep(name)) names.push_back(std::move(name));
    }
    // Sorting here lets StepInFolder rely on NaturalLess order.
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}
