// The GIMP plug-in's glue without GIMP: the original an image carries (packed into the image's
// parasite and back, from hostile bytes too), exports that follow it when the file has gone or
// changed, the palette file that goes with a sprite, and the choice of a palette file on open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plugins/gimp/til_file_glue.h"
#include "support/til_builder.h"

namespace {

// A sprite of 6 x 4 pixels whose colours lie in 7.spl, with an anchored row and bytes no reader
// looks at (0xA5 in the palette's fourth bytes).
std::vector<std::uint8_t> Sprite() {
    // Rows shorter than the width of 6 (4 and 3 pixels) leave cells uncovered; palette number 6 is
    // the one the reads below look up as 7.spl, so that file must sit beside the sprite.
    return TilBuilder()
        .type(3)
        .size(6, 4)
        .paletteNumber(6)
        .row(6, {1, 2, 3, 4, 5, 6})
        .anchorRow(4, {7, 8})
        .row(3, {9, 10, 11})
        .row(6, {12, 13, 14, 15, 16, 17})
        .Bytes();
}

// Same type, size and palette number as Sprite, but other bytes: written over the opened file so
// that it no longer matches what was read.
std::vector<std::uint8_t> OtherSprite() {
    return TilBuilder().type(3).size(6, 4).paletteNumber(6).row(2, {20, 21}).Bytes();
}

// True when any note contains part as a substring, so tests can check a fragment of a message
// instead of its whole text.
bool Contains(const std::vector<std::string>& notes, const std::string& part) {
    for (const std::string& note : notes) {
        if (note.find(part) != std::string::npos) return true;
    }
    return false;
}

// All notes, one per line, for failure output.
std::string Joined(const std::vector<std::string>& notes) {
    std::string all;
    for (const std::string& note : notes) all += note + "\n";
    return all;
}

// Two forms: carried keeps the sprite's bytes and a 1032-byte palette file inside the parasite;
// pathOnly keeps only the path and a length of 2^32, which a 32-bit length field could not hold.
TEST(GimpGlueOriginal, PacksAndUnpacksEveryForm) {
    TilOriginal carried;
    carried.path = "/pictures/ball.til";
    carried.bytes = Sprite();
    carried.length = carried.bytes.size();
    carried.carried = true;
    carried.paletteFile = PaletteFileOfLength(DistinctPalette(), 1032);
    TilOriginal pathOnly;
    pathOnly.path = "/pictures/huge.til";
    pathOnly.length = std::uint64_t{1} << 32;
    // Each form must come back field for field after PackOriginal and then UnpackOriginal.
    for (const TilOriginal& original : {carried, pathOnly}) {
        SCOPED_TRACE(original.path);
        const std::optional<TilOriginal> back = UnpackOriginal(PackOriginal(original));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->path, original.path);
        EXPECT_EQ(back->length, original.length);
        EXPECT_EQ(back->carried, original.carried);
        EXPECT_EQ(back->bytes, original.bytes);
        EXPECT_EQ(back->paletteFile, original.paletteFile);
    }
    // The older form of the parasite: the path alone.
    const std::string old = "/pictures/old.til";
    // Bare path bytes, with no tag in front, are still accepted and give that path with nothing
    // carried.
    const std::optional<TilOriginal> fromPath =
        UnpackOriginal(std::vector<std::uint8_t>(old.begin(), old.end()));
    ASSERT_TRUE(fromPath);
    EXPECT_EQ(fromPath->path, old);
    EXPECT_FALSE(fromPath->carried);
}

TEST(GimpGlueOriginal, RefusesBytesThatAreNoPackedOriginal) {
    TilOriginal original;
    original.path = "/a.til";
    original.bytes = {1, 2, 3};
    original.length = 3;
    original.carried = true;
    // With a 6-character path and 3 bytes, the offsets below make good 50 bytes long (47 plus the
    // 3 bytes); the 2^63 case, with 0x80 in the last byte, shows the lengths are read
    // little-endian.
    const std::vector<std::uint8_t> good = PackOriginal(original);
    // Tag 8, carried flag 1, length 8, path length 8 at 17, path at 25, palette length 8 at 31,
    // bytes length 8 at 39, bytes at 47.
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> with) {
        std::vector<std::uint8_t> bytes = good;
        for (std::size_t i = 0; i < with.size(); ++i) bytes[at + i] = with[i];
        return bytes;
    };
    // Keeps only the first length bytes of good.
    auto cut = [&](std::size_t length) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + length);
    };
    // One byte past the end must also be refused: the packed form has to be used up exactly.
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"a path with a NUL", {'/', 'a', 0, 'b'}},
        {"the tag alone", cut(8)},
        {"cut inside the length", cut(12)},
        {"cut inside the path", cut(27)},
        {"cut inside the bytes", cut(48)},
        {"a byte too many", longer},
        {"carried flag 2", patched(8, {2})},
        {"a path claiming 2^63 bytes", patched(17, {0, 0, 0, 0, 0, 0, 0, 0x80})},
        {"a path longer than what follows", patched(17, {200})},
        {"an empty path", patched(17, {0})},
        {"bytes claiming 2^64 - 1", patched(39, {255, 255, 255, 255, 255, 255, 255, 255})},
        {"a length other than the bytes'", patched(9, {4})},
    };
    // good itself unpacks, so each refusal below comes from its one change alone.
    ASSERT_TRUE(UnpackOriginal(good));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(UnpackOriginal(c.bytes));
    }
}

TEST(GimpGlueOpen, OffersAPaletteChoiceOnlyForAMissingPaletteFileAndAUserToAsk) {
    const struct {
        StatusCode code;
        bool interactive;
        bool offers;
    } cases[] = {
        {StatusCode::NoPalette, true, true}, {StatusCode::NoPalette, false, false},
        {StatusCode::Refused, true, false},  {StatusCode::Failed, true, false},
        {StatusCode::NoMemory, true, false},
    };
    for (const auto& c : cases) {
        // The trace number is the code times 2, plus 1 when interactive, so each case shows a
        // number of its own.
        SCOPED_TRACE(static_cast<int>(c.code) * 2 + c.interactive);
        EXPECT_EQ(OffersPaletteChoice(Status::Failure("x", c.code), c.interactive), c.offers);
    }
}

TEST(GimpGlueOpen, ASpriteWithoutItsPaletteFileOpensWithTheOneChosen) {
    TempDir dir;
    const std::string til = dir.Write("ball.til", Sprite());
    // Only pal.alt is written, so the sprite's own palette file 7.spl is missing from the
    // directory.
    ASSERT_TRUE(WritePaletteFile(dir.Path("pal.alt"), ReversedPalette()));
    const Result<EditorRead> missing = ReadTilForEditor(til);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.status().code(), StatusCode::NoPalette);
    // The refusal names the palette file it looked for, so the user knows what is missing.
    EXPECT_NE(missing.reason().find("7.spl"), std::string::npos) << missing.reason();

    // With a chosen file the colours come from it: colormap entry 9 equals entry 9 of the reversed
    // palette, and the original carries the chosen file's bytes as its palette file.
    const Result<EditorRead> chosen = ReadTilForEditor(til, dir.Path("pal.alt"));
    ASSERT_TRUE(chosen) << chosen.reason();
    EXPECT_EQ(chosen->image.colormap[9], PaletteColour(ReversedPalette(), 9));
    EXPECT_EQ(chosen->original.paletteFile, ReadFileBytes(dir.Path("pal.alt")));

    // A chosen file that cannot be read fails too, and its name appears in the reason.
    const Result<EditorRead> unreadable = ReadTilForEditor(til, dir.Path("none.spl"));
    ASSERT_FALSE(unreadable);
    EXPECT_NE(unreadable.reason().find("none.spl"), std::string::npos) << unreadable.reason();
}

// What becomes of the original between opening and exporting.
enum class Afterwards { InPlace, Deleted, Replaced };

TEST(GimpGlueExport, FollowsTheOriginalAsOpenedWhereverTheFileWent) {
    const struct {
        const char* name;
        Afterwards afterwards;
        const char* note;  // part of what the user is told, or "" for nothing
    } cases[] = {
        {"in place", Afterwards::InPlace, ""},
        {"deleted", Afterwards::Deleted, "is no longer there"},
        {"replaced", Afterwards::Replaced, "has changed since it was opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir from;
        TempDir to;
        const std::string til = from.Write("ball.til", Sprite());
        ASSERT_TRUE(WritePaletteFile(from.Path("7.spl"), DistinctPalette()));
        const std::vector<std::uint8_t> palette = ReadFileBytes(from.Path("7.spl"));
        Result<EditorRead> read = ReadTilForEditor(til);
        ASSERT_TRUE(read) << read.reason();
        // Kept in the image's file and read back, as an XCF file keeps it.
        const std::optional<TilOriginal> original = UnpackOriginal(PackOriginal(read->original));
        ASSERT_TRUE(original);
        // Deleted removes both the sprite and its palette file, so the export has only what the
        // unpacked original carries.
        if (c.afterwards == Afterwards::Deleted) {
            std::remove(til.c_str());
            std::remove(from.Path("7.spl").c_str());
        }
        // Replaced writes OtherSprite over ball.til, so the file on disk now differs from the one
        // opened.
        if (c.afterwards == Afterwards::Replaced) from.Write("ball.til", OtherSprite());

        const std::string out = to.Path("ball.til");
        const Result<EditorExport> written = WriteTilFromEditor(read->image, out, original);
        ASSERT_TRUE(written) << written.reason();
        // In every case the unchanged image is written back as the sprite that was opened, byte
        // for byte, and 7.spl is written beside it with the bytes it had when opened.
        EXPECT_EQ(ReadFileBytes(out), Sprite());
        EXPECT_EQ(ReadFileBytes(to.Path("7.spl")), palette) << "the palette file goes with it";
        // An empty note means the user must hear nothing about the file the image was opened from.
        if (*c.note == '\0') {
            EXPECT_FALSE(Contains(written->notes, "the file the image was opened from"))
                << Joined(written->notes);
        } else {
            EXPECT_TRUE(Contains(written->notes, c.note)) << Joined(written->notes);
        }
    }
}

TEST(GimpGlueExport, NeverReplacesAnotherPaletteFileOfTheSameName) {
    TempDir from;
    TempDir to;
    const std::string til = from.Write("ball.til", Sprite());
    ASSERT_TRUE(WritePaletteFile(from.Path("7.spl"), DistinctPalette()));
    // The target directory already holds a 7.spl with other colours.
    ASSERT_TRUE(WritePaletteFile(to.Path("7.spl"), ReversedPalette()));
    const std::vector<std::uint8_t> theirs = ReadFileBytes(to.Path("7.spl"));
    const Result<EditorRead> read = ReadTilForEditor(til);
    ASSERT_TRUE(read) << read.reason();
    const Result<EditorExport> written =
        WriteTilFromEditor(read->image, to.Path("ball.til"), read->original);
    // The export fails rather than overwrite it, keeps their palette file's bytes and leaves no
    // ball.til behind: 7.spl is the only entry.
    ASSERT_FALSE(written);
    EXPECT_NE(written.reason().find("not replaced"), std::string::npos) << written.reason();
    EXPECT_EQ(ReadFileBytes(to.Path("7.spl")), theirs);
    EXPECT_EQ(to.Entries(), std::set<std::string>{"7.spl"});
}

TEST(GimpGlueExport, OverItsOriginalTheImageCarriesTheFileWritten) {
    TempDir dir;
    const std::string til = dir.Write("ball.til", Sprite());
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), DistinctPalette()));
    Result<EditorRead> read = ReadTilForEditor(til);
    ASSERT_TRUE(read) << read.reason();
    // The sprite opens with two bytes per pixel, index first, so offset 2 * (6 * 3 + 2) is the
    // index of column 2 in row 3, set to 99.
    read->image.pixels[2 * (6 * 3 + 2)] = 99;  // row 3, column 2
    const Result<EditorExport> written = WriteTilFromEditor(read->image, til, read->original);
    ASSERT_TRUE(written) << written.reason();
    // Written over its own file, the export hands back a new original whose bytes are exactly
    // those now on disk.
    ASSERT_TRUE(written->original);
    EXPECT_EQ(written->original->bytes, ReadFileBytes(til));
    // Exported again: the file on disk is what the image carries, nothing to say.
    const Result<EditorExport> again = WriteTilFromEditor(read->image, til, written->original);
    ASSERT_TRUE(again) << again.reason();
    EXPECT_TRUE(again->notes.empty()) << Joined(again->notes);
}

TEST(GimpGlueExport, SaysWhichCellsItWroteOtherThanShown) {
    TempDir dir;
    const std::string sprite = dir.Write("ball.til", Sprite());
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), DistinctPalette()));
    // A 16-bit picture of 6 x 4 in which every pixel holds 0x1234, used for the rounding and alpha
    // cases.
    std::vector<std::uint16_t> values(6 * 4, 0x1234);
    const std::string flat =
        dir.Write("flat.til", TilBuilder().type(1).size(6, 4).pixels16(values).Bytes());

    Result<EditorRead> hole = ReadTilForEditor(sprite);
    ASSERT_TRUE(hole) << hole.reason();
    // Setting the second byte, the alpha, to 0 erases the cell; (3, 0) is the first of the two in
    // reading order, as the expected note says.
    hole->image.pixels[2 * (6 * 0 + 3) + 1] = 0;  // row 0, column 3 erased
    hole->image.pixels[2 * (6 * 3 + 1) + 1] = 0;  // row 3, column 1 erased
    Result<EditorRead> rounded = ReadTilForEditor(flat);
    ASSERT_TRUE(rounded) << rounded.reason();
    // In the 16-bit picture's three bytes per pixel the first byte is red, set to 0x81; pixels 7,
    // 8 and 20 are (1, 1), (2, 1) and (2, 3), so the note names (1, 1).
    for (int i : {7, 8, 20}) rounded->image.pixels[3 * i] = 0x81;  // no 16-bit red
    Result<EditorRead> soft = ReadTilForEditor(flat);
    ASSERT_TRUE(soft) << soft.reason();
    EditorImage alpha = soft->image;
    alpha.mode = EditorMode::RgbAlpha;
    alpha.pixels.clear();
    // Rebuilds the pixels with a fourth, alpha byte: 255 everywhere but pixel 9, which is 6 * 1 +
    // 3, so (3, 1), at 128.
    for (std::size_t i = 0; i < 24; ++i) {
        alpha.pixels.insert(
            alpha.pixels.end(),
            {soft->image.pixels[3 * i], soft->image.pixels[3 * i + 1],
             soft->image.pixels[3 * i + 2], static_cast<std::uint8_t>(i == 9 ? 128 : 255)});
    }
    const struct {
        const char* name;
        const EditorImage& image;
        const TilOriginal& original;
        bool written;
        const char* words;
    } cases[] = {
        {"holes inside rows", hole->image, hole->original, true,
         "2 transparent pixels lie inside a row, which a .til file cannot leave empty: written "
         "as colour 0 of the palette, the first at (3, 0)"},
        {"colours rounded", rounded->image, rounded->original, true,
         "3 pixels have colours a 16-bit .til file cannot hold: rounded to 16 bits, the first at "
         "(1, 1)"},
        {"soft alpha in a 16-bit picture", alpha, soft->original, false,
         "1 pixel is transparent or partly transparent, the first at (3, 1), and this .til file "
         "cannot hold transparency (a 16-bit picture has none): remove the alpha channel "
         "(Layer > Transparency > Remove Alpha Channel)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.Path("out.til");
        const Result<EditorExport> written = WriteTilFromEditor(c.image, out, c.original);
        // Holes and rounding still write the file and leave a note; soft alpha in a 16-bit picture
        // refuses, and the reason is the whole expected text.
        ASSERT_EQ(static_cast<bool>(written), c.written) << written.status().reason();
        if (c.written) {
            EXPECT_TRUE(Contains(written->notes, c.words)) << Joined(written->notes);
        } else {
            EXPECT_EQ(written.reason(), c.words);
        }
        // The output is removed so each case starts without an earlier out.til.
        std::remove(out.c_str());
    }
}

// Collects what an open puts out a strip at a time.
class StripsOut final : public EditorPixelsOut {
  public:
    // Keeps the image description, without pixels; each strip that Rows receives is appended to
    // it.
    Status Begin(const EditorImage& image) override {
        begun = image;
        return Status::Ok();
    }
    // Each strip must start at the row where the previous one ended; its byte count is bytes per
    // pixel of the mode times width times rows.
    void Rows(std::uint32_t y, std::uint32_t count, const std::uint8_t* pixels) override {
        EXPECT_EQ(y, next) << "strips in order, none left out";
        next = y + count;
        ++strips;
        const std::size_t bytes = BytesPerPixel(begun.mode) * begun.width * count;
        begun.pixels.insert(begun.pixels.end(), pixels, pixels + bytes);
    }
    EditorImage begun;
    std::uint32_t next = 0;
    int strips = 0;
};

TEST(GimpGlueOpen, PixelsPutOutInStripsAreTheWholeImagesPixels) {
    TempDir dir;
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), DistinctPalette()));
    // 1000 x 700 16-bit colours are 3000 bytes a row in the editor: several strips.
    std::vector<std::uint16_t> values(1000 * 700);
    // i * 7 cut to 16 bits gives many different values, so a strip put out in the wrong place
    // would show.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint16_t>(i * 7);
    std::vector<std::uint8_t> indices(1500 * 800);
    // Indices run 0 to 255 over and over.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        EditorMode mode;
        bool severalStrips;
    } cases[] = {
        {"sprite", Sprite(), EditorMode::IndexedAlpha, false},
        {"16-bit", TilBuilder().type(1).size(1000, 700).pixels16(values).Bytes(), EditorMode::Rgb,
         true},
        {"paletted",
         TilBuilder()
             .type(1)
             .size(1500, 800)
             .indices(indices)
             .paletteInside(ReversedPalette())
             .Bytes(),
         EditorMode::Indexed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string til = dir.Write(std::string(c.name) + ".til", c.bytes);
        const Result<EditorRead> whole = ReadTilForEditor(til);
        ASSERT_TRUE(whole) << whole.reason();
        StripsOut out;
        // Handing in out, with no palette file chosen, makes the read put its pixels out strip by
        // strip instead of keeping them.
        const Result<EditorRead> streamed = ReadTilForEditor(til, std::nullopt, &out);
        ASSERT_TRUE(streamed) << streamed.reason();
        EXPECT_EQ(whole->image.mode, c.mode);
        EXPECT_EQ(out.begun.mode, c.mode);
        EXPECT_EQ(out.begun.colormap, whole->image.colormap);
        // next reaching the height means every row arrived; the sprite's 4 rows come in one strip,
        // the large pictures in several.
        EXPECT_EQ(out.next, whole->image.height);
        EXPECT_EQ(out.strips > 1, c.severalStrips) << out.strips << " strips";
        EXPECT_TRUE(out.begun.pixels == whole->image.pixels);
        // The streamed read keeps no pixels of its own, yet its original still carries the file's
        // bytes.
        EXPECT_TRUE(streamed->image.pixels.empty());
        EXPECT_EQ(streamed->original.bytes, c.bytes);
    }
}

TEST(GimpGlueOpen, AFileCutShortSaysHowMuchItHolds) {
    TempDir dir;
    std::vector<std::uint8_t> indices(20 * 10, 3);
    // The palette block follows the pixels: cut, the missing pixels show entry 0 of a palette of
    // zeros.
    const TilBuilder paletted =
        TilBuilder().type(1).size(20, 10).indices(indices).paletteInside(DistinctPalette());
    // truncate(100) keeps only the first 100 bytes of the paletted file, and the read still
    // succeeds with a note.
    const std::string cut = dir.Write("cut.til", TilBuilder(paletted).truncate(100).Bytes());
    const std::string whole = dir.Write("whole.til", paletted.Bytes());
    const Result<EditorRead> short_ = ReadTilForEditor(cut);
    ASSERT_TRUE(short_) << short_.reason();
    EXPECT_TRUE(Contains(short_->notes,
                         "holds 100 bytes of the 1258 its header calls for: the rest "
                         "is drawn black"))
        << Joined(short_->notes);
    // The whole file gives no notes at all.
    const Result<EditorRead> full = ReadTilForEditor(whole);
    ASSERT_TRUE(full) << full.reason();
    EXPECT_TRUE(full->notes.empty()) << Joined(full->notes);
}

}  // namespace
