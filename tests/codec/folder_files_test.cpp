// Which files the folder keys and palette keys see, in which order, and where a step lands.
#include "til/folder_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/til_builder.h"

namespace {

// CompareNatural returns -1, 0 or 1. Runs of digits compare by value and letters compare without
// regard to case. When names are otherwise equal, a byte-by-byte comparison breaks the tie, so no
// two different names ever compare equal.
TEST(FolderFiles, NaturalCaseBlindOrder) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // In the tie cases, byte order decides: "f02" sorts before "f2" because '0' < '2', and "A"
    // sorts before "a" because uppercase letters have lower byte values. Both digit runs in the
    // long case have more digits than a 64-bit integer holds, so values have to be compared
    // without converting to a fixed-width number.
    const std::vector<Case> cases = {
        {"file2.til", "file10.til", -1},
        {"file10.til", "file2.til", 1},
        {"File2.til", "file10.til", -1},
        {"b.til", "A.til", 1},
        {"a.til", "B.til", -1},
        {"x9y.til", "x10a.til", -1},
        {"x10a.til", "x10b.til", -1},
        {"x10.til", "x10a.til", -1},  // "." before "a"
        {"a.til", "a1.til", -1},      // "." before a digit
        {"f007.til", "f8.til", -1},   // leading zeros do not count
        {"f2.til", "f02.til", 1},     // equal values: a fixed order by the bytes
        {"A.til", "a.til", -1},       // equal but for case: by the bytes
        {"a.til", "a.til", 0},
        {"", "a", -1},
        {"99999999999999999999999.til", "100000000000000000000000.til", -1},  // no overflow
        {"\xc3\xa9.til", "z.til", 1},  // bytes past ASCII after the letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(CompareNatural(c.a, c.b), c.expected);
        // Swapping the arguments must negate the result. This only holds because results are
        // exactly -1, 0 or 1, never some other magnitude.
        EXPECT_EQ(CompareNatural(c.b, c.a), -c.expected);
    }
}

// A .til name must end in ".til" in any case, and a bare ".til" counts. A palette name either ends
// in ".spl" or begins with "pal." in any case. "pal", "apal.x" and "x.spl.bak" match neither rule.
TEST(FolderFiles, WhichNamesCount) {
    struct Case {
        const char* name;
        bool til;
        bool palette;
    };
    const std::vector<Case> cases = {
        {"knight.til", true, false},  {"KNIGHT.TIL", true, false},   {"knight.Til", true, false},
        {".til", true, false},        {"knight.tile", false, false}, {"til", false, false},
        {"7.spl", false, true},       {"7.SPL", false, true},        {"pal.alt", false, true},
        {"PAL.x", false, true},       {"pal", false, false},         {"apal.x", false, false},
        {"palette.spl", false, true}, {"spl", false, false},         {"x.spl.bak", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsTilFileName(c.name), c.til);
        EXPECT_EQ(IsPaletteFileName(c.name), c.palette);
    }
}

// The names are already in natural order. StepInFolder returns nothing when a step would leave the
// list or land on the current file itself, as with First from the first name.
TEST(FolderFiles, StepsLandOnNeighboursAndStopAtTheEnds) {
    const std::vector<std::string> names = {"a1.til", "a2.til", "a10.til", "B.til"};
    const std::string none;
    struct Case {
        const char* current;
        FolderStep step;
        const char* expected;  // nullptr: nothing
    };
    // A current name that is not in the list is placed where natural order would put it. Next and
    // Previous then give the names on either side, and an empty current name behaves as if it
    // stood before every name.
    const std::vector<Case> cases = {
        {"a1.til", FolderStep::Next, "a2.til"},
        {"a2.til", FolderStep::Next, "a10.til"},
        {"a10.til", FolderStep::Next, "B.til"},
        {"B.til", FolderStep::Next, nullptr},       // the last: nothing
        {"a1.til", FolderStep::Previous, nullptr},  // the first: nothing
        {"a10.til", FolderStep::Previous, "a2.til"},
        {"a2.til", FolderStep::First, "a1.til"},
        {"a1.til", FolderStep::First, nullptr},  // already there
        {"a2.til", FolderStep::Last, "B.til"},
        {"B.til", FolderStep::Last, nullptr},
        // A file that is gone: the names either side of where it stood.
        {"a3.til", FolderStep::Next, "a10.til"},
        {"a3.til", FolderStep::Previous, "a2.til"},
        {"a0.til", FolderStep::Previous, nullptr},
        {"c.til", FolderStep::Next, nullptr},
        {"c.til", FolderStep::First, "a1.til"},
        // Nothing current yet.
        {"", FolderStep::Next, "a1.til"},
        {"", FolderStep::Previous, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " step " + std::to_string(static_cast<int>(c.step)));
        auto got = StepInFolder(names, c.current, c.step);
        if (c.expected == nullptr) {
            EXPECT_FALSE(got.has_value()) << *got;
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.expected);
        }
    }
    // An empty list, or a list holding only the current name, gives nothing for any step.
    EXPECT_FALSE(StepInFolder({}, "a.til", FolderStep::First).has_value());
    EXPECT_FALSE(StepInFolder({"only.til"}, "only.til", FolderStep::Next).has_value());
    EXPECT_FALSE(StepInFolder({"only.til"}, "only.til", FolderStep::Last).has_value());
}

// FolderOf gives "" for a bare name, while OpenableFolderOf turns that into "." so the folder can
// be opened. The root keeps its "/", and the doubled separator before the name is dropped.
TEST(FolderFiles, PathsSplitIntoFolderAndName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* openable;  // the folder a program opens to reach the file
        const char* name;
    };
    const Case cases[] = {
        {"knight.til", "", ".", "knight.til"},
        {"units/knight.til", "units", "units", "knight.til"},
        {"/knight.til", "/", "/", "knight.til"},
        {"/data/units//knight.til", "/data/units", "/data/units", "knight.til"},
        {"./knight.til", ".", ".", "knight.til"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderOf(c.path), c.folder);
        EXPECT_EQ(OpenableFolderOf(c.path), c.openable);
        EXPECT_EQ(NameOf(c.path), c.name);
    }
}

// Only entries that resolve to regular files are listed. link.til counts because it points at a
// file, while the directory and the dangling link are left out. The listing is in natural,
// case-blind order.
TEST(FolderFiles, ListingKeepsRegularFilesOfTheKindInNaturalOrder) {
    TempDir dir;
    for (const char* name : {"s10.til", "s9.TIL", "S1.til", "notes.txt", "7.spl", "pal.alt"}) {
        dir.Write(name, {1});
    }
    std::filesystem::create_directory(dir.Path("folder.til"));
    std::filesystem::create_symlink(dir.Path("s9.TIL"), dir.Path("link.til"));
    std::filesystem::create_symlink(dir.Path("missing"), dir.Path("dangling.til"));
    EXPECT_EQ(ListFolder(dir.path(), IsTilFileName),
              (std::vector<std::string>{"link.til", "S1.til", "s9.TIL", "s10.til"}));
    EXPECT_EQ(ListFolder(dir.path(), IsPaletteFileName),
              (std::vector<std::string>{"7.spl", "pal.alt"}));
    // A folder that does not exist, or a path that names a file, gives an empty list and no error.
    EXPECT_TRUE(ListFolder(dir.Path("no such folder"), IsTilFileName).empty());
    EXPECT_TRUE(ListFolder(dir.Path("notes.txt"), IsTilFileName).empty());
}

}  // namespace
