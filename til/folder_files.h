// The files of a folder that the folder keys and the palette keys step through: which names
// count, the order they come in, and the step from one to the next. All but ListFolder are pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Natural, case-blind name order: runs of digits compare by their value ("file2" before
// "file10"), everything else byte by byte with ASCII letters folded to lower case. Names that are
// equal so (say "A.til" and "a.til", or "f02" and "f2") keep a fixed order by their bytes.
int CompareNatural(std::string_view a, std::string_view b);
inline bool NaturalLess(std::string_view a, std::string_view b) { return CompareNatural(a, b) < 0; }

// Whether `name` ends in `ending`, ASCII letters in any case.
bool EndsWithFolded(std::string_view name, std::string_view ending);
// A .til file: the name ends in ".til", in any case.
bool IsTilFileName(std::string_view name);
// A palette file: the name ends in ".spl" or starts with "pal.", in any case.
bool IsPaletteFileName(std::string_view name);

enum class FolderStep { Next, Previous, First, Last };

// The name one step from `current` in `names` (sorted by NaturalLess). Next and Previous give the
// neighbour; when `current` is not among the names (it was deleted, or none is shown yet) they
// give the nearest name after or before where it would stand. First and Last give the ends.
// Nothing at either end, and nothing when the step would land on `current` itself.
std::optional<std::string> StepInFolder(const std::vector<std::string>& names,
                                        std::string_view current, FolderStep step);

// The folder part of a path ("" for a bare name), and a name in a folder ("" stands for the
// current one). Both only spell paths; neither looks at the disk.
std::string FolderOf(const std::string& path);
// The folder part of a path as a folder to open: "." for a bare name.
std::string OpenableFolderOf(const std::string& path);
// The last part of a path: the name of the file ("" for a path ending in "/").
std::string NameOf(const std::string& path);
std::string InFolder(const std::string& folder, const std::string& name);

// The names of the regular files in `folder` that `keep` accepts, in natural order. A folder
// that cannot be read gives none.
std::vector<std::string> ListFolder(const std::string& folder, bool (*keep)(std::string_view));
