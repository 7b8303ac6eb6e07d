// The codec on its own, as a program without a display uses it: the decoders write into a sink
// the caller supplies and say what became of the picture; Open reads a file into the image state,
// finds a palette file through the caller's lookup and decodes. Nothing here has a display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/til_builder.h"
#include "til/decoders.h"
#include "til/file_report.h"
#include "til/folder_files.h"
#include "til/palette.h"
#include "til/pixel_sink.h"
#include "til/til_header.h"
#include "til/til_open.h"

namespace {

// Open as every caller runs it: the header step, then the decode with the folder of `path`.
Status OpenTil(TilImage& image, const std::string& path, PaletteLookup& palettes, PixelSink& sink,
               Progress& progress) {
    // If the header step fails, its status is returned as it stands and the decode never runs;
    // palette files are looked up in the folder that holds path.
    if (Status opened = ReadTilFile(image, path); !opened) return opened;
    return DecodeOpenTil(image, FolderOf(path), palettes, sink, progress);
}

// What the decoder does, in the order it does it: the sink's calls and the progress, one log.
class RecordingSink final : public PixelSink, public Progress {
  public:
    // When set, StartPicture logs the call and then returns false without giving the buffer a
    // size.
    bool refuseStart = false;
    // When set, StartDrawing logs the call and returns false.
    bool refuseDrawing = false;
    // Sink calls and progress calls share this one log, so a test checks their interleaving as
    // well as their order.
    std::vector<std::string> log;

    bool StartPicture(std::int32_t width, std::int32_t height) override {
        log.push_back("start " + std::to_string(width) + "x" + std::to_string(height));
        if (refuseStart) return false;
        // The log entry comes before the refusal check, so a refused call still shows in the log;
        // the accepted size goes to the real buffer that At reads back.
        return pixels_.StartPicture(width, height);
    }
    bool StartDrawing() override {
        log.push_back("drawing");
        return !refuseDrawing;
    }
    std::int32_t Columns() const override { return pixels_.Columns(); }
    // The decoder writes straight into the kept buffer, row by row.
    std::uint32_t* Row(std::int32_t y) override { return pixels_.Row(y); }
    // Each reported span is half-open: [1,3) means columns 1 and 2 were written.
    void RowWritten(std::int32_t y, std::int32_t x0, std::int32_t x1) override {
        log.push_back("row " + std::to_string(y) + " [" + std::to_string(x0) + "," +
                      std::to_string(x1) + ")");
    }
    void EndDrawing() override { log.push_back("end"); }
    void SetRange(std::int64_t high) override { log.push_back("range " + std::to_string(high)); }
    void SetPosition(std::uint64_t at) override { log.push_back("pos " + std::to_string(at)); }

    std::uint32_t At(int x, int y) const { return pixels_.At(x, y); }

  private:
    PixelBufferSink pixels_;
};

// A 3 x 2 picture of each kind; the row kinds have a row that covers columns 1..2 only.
TilBuilder Flat8() {
    // Indices 1..6 fill the two rows in order, so the cell at (x, y) holds index 3 * y + x + 1.
    return TilBuilder()
        .type(1)
        .size(3, 2)
        .paletteInside(DistinctPalette())
        .indices({1, 2, 3, 4, 5, 6});
}
TilBuilder Flat16() {
    return TilBuilder().type(1).size(3, 2).pixels16({0xF800, 0x07E0, 0x001F, 0, 0xFFFF, 0x1234});
}
// Under offset alignment the second row starts at 3 - 2 = 1 and covers columns 1..2, leaving
// column 0 unwritten.
TilBuilder RowsOwn() {
    return TilBuilder()
        .type(3)
        .size(3, 2)
        .paletteInside(DistinctPalette())
        .row(3, {1, 2, 3})
        .row(2, {4, 5});
}

class Codec : public ::testing::Test {
  protected:
    // Reads the header only; each test chooses how to decode. A failed read stops the test at this
    // ASSERT.
    void Load(const TilBuilder& builder) {
        const std::string path = dir.Write("picture.til", builder.Bytes());
        ASSERT_TRUE(ReadTilFile(image, path).ok());
    }
    TempDir dir;
    TilImage image;
    RecordingSink sink;
};

// The surface pixel a palette index of DistinctPalette is expected to produce.
std::uint32_t Colour(int index) {
    return SurfacePixel(PaletteColour(DistinctPalette(), static_cast<std::uint8_t>(index)));
}

TEST_F(Codec, FlatPictureIsSizedThenDrawnRowByRowWithProgressBeforeEachRow) {
    Load(Flat8());
    // The recording sink serves as both the pixel sink and the progress receiver, so their calls
    // land in one log.
    ASSERT_EQ(DecodeTil(image, sink, sink, RowAlign::Offset).code(), StatusCode::Ok);
    // The range is the row count; position 0 comes before drawing starts, and position y + 1 comes
    // before row y is reported.
    EXPECT_EQ(sink.log,
              (std::vector<std::string>{"start 3x2", "range 2", "pos 0", "drawing", "pos 1",
                                        "row 0 [0,3)", "pos 2", "row 1 [0,3)", "end"}));
    const int want[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(sink.At(x, y), Colour(want[y][x])) << x << "," << y;
    }
}

TEST_F(Codec, SixteenBitPixelsFollowTheColourRule) {
    Load(Flat16());
    ASSERT_EQ(DecodeTil(image, sink, sink, RowAlign::Offset).code(), StatusCode::Ok);
    const std::uint16_t stored[] = {0xF800, 0x07E0, 0x001F, 0, 0xFFFF, 0x1234};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sink.At(i % 3, i / 3), SurfacePixel16(stored[i]));
    // A fixed value for the first stored pixel, so the rule itself is checked and not only its
    // agreement with SurfacePixel16.
    EXPECT_EQ(sink.At(0, 0), 0xFF0307u);
}

TEST_F(Codec, RowPictureReportsTheSpanEachRowCovers) {
    Load(RowsOwn());
    ASSERT_EQ(DecodeTil(image, sink, sink, RowAlign::Offset).code(), StatusCode::Ok);
    EXPECT_EQ(sink.log,
              (std::vector<std::string>{"start 3x2", "range 2", "pos 0", "drawing", "pos 1",
                                        "row 0 [0,3)", "pos 2", "row 1 [1,3)", "end"}));
    EXPECT_EQ(sink.At(0, 1), 0u);  // no row reaches it
    EXPECT_EQ(sink.At(1, 1), Colour(4));
    EXPECT_EQ(sink.At(2, 1), Colour(5));
}

// A refusal ends the decode at the step where it comes, before the reads and messages after it.
TEST_F(Codec, RefusalsStopTheDecodeWhereTheyCome) {
    struct Case {
        const char* what;
        TilBuilder file;
        bool refuseStart;
        std::vector<std::string> log;
    };
    // A refused size stops before range and progress; a refused drawing stops right after it,
    // before any row is written.
    const std::vector<Case> cases = {
        {"flat, size refused", Flat8(), true, {"start 3x2"}},
        {"flat, drawing refused", Flat8(), false, {"start 3x2", "range 2", "pos 0", "drawing"}},
        {"rows, size refused", RowsOwn(), true, {"start 3x2"}},
        {"rows, drawing refused", RowsOwn(), false, {"start 3x2", "range 2", "pos 0", "drawing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TilImage fresh;
        ASSERT_TRUE(ReadTilFile(fresh, dir.Write("refused.til", c.file.Bytes())).ok());
        RecordingSink refusing;
        refusing.refuseStart = c.refuseStart;
        // Exactly one of the two refusals is armed in each case.
        refusing.refuseDrawing = !c.refuseStart;
        const Status refused = DecodeTil(fresh, refusing, refusing, RowAlign::Offset);
        EXPECT_EQ(refused.code(), StatusCode::SinkRefused);
        // In the viewer's words, which tilconv and the plugins report as they stand.
        EXPECT_EQ(refused.reason(), "Can`t creating til surface!");
        EXPECT_EQ(refusing.log, c.log);
        // A flat picture's pixels are read only once the picture has a place to go.
        if (fresh.type == kTypeFlat) {
            // For a flat picture, the data buffer exists only when the size was accepted.
            EXPECT_EQ(fresh.dataBuffer.exists(), !c.refuseStart);
        }
    }
}

TEST_F(Codec, SinkWithoutPixelsStillFillsTheBuffersTheWritersRead) {
    Load(RowsOwn());
    NoPixelSink none;
    NoProgress quiet;
    // With right alignment, the second row {4, 5} lands at columns 1..2, so the index canvas holds
    // 1, 2, 3, 0, 4, 5 even though no pixel is drawn anywhere.
    ASSERT_EQ(DecodeTil(image, none, quiet, RowAlign::Right).code(), StatusCode::Ok);
    EXPECT_EQ(std::vector<std::uint8_t>(image.indexCanvas.data(), image.indexCanvas.data() + 6),
              (std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5}));
}

TEST_F(Codec, HostileSizeIsRefusedByTheCodecsSinksWithoutAllocating) {
    // Both of the codec's own sinks refuse 65535 x 65535; the data buffer is never allocated, and
    // the kept sink stays empty.
    Load(Flat8().size(65535, 65535));
    NoPixelSink none;
    PixelBufferSink kept;
    NoProgress quiet;
    EXPECT_EQ(DecodeTil(image, none, quiet, RowAlign::Offset).code(), StatusCode::SinkRefused);
    EXPECT_EQ(DecodeTil(image, kept, quiet, RowAlign::Offset).code(), StatusCode::SinkRefused);
    EXPECT_FALSE(image.dataBuffer.exists());
    EXPECT_TRUE(kept.pixels().empty());
}

TEST_F(Codec, NoOpenFileOrNoDecoderIsNothingToDecode) {
    NoProgress quiet;
    // A type is set but no file was opened, which is also nothing to decode.
    image.type = kTypeFlat;
    EXPECT_EQ(DecodeTil(image, sink, quiet, RowAlign::Offset).code(), StatusCode::NothingToDecode);
    // Type 2 opens, but the codec has no decoder for it.
    Load(TilBuilder().type(2).size(3, 2));
    EXPECT_FALSE(HasDecoder(image));
    EXPECT_EQ(DecodeTil(image, sink, quiet, RowAlign::Offset).code(), StatusCode::NothingToDecode);
    // Neither of the two cases touches the sink or the progress.
    EXPECT_TRUE(sink.log.empty());
}

// ---- Open.

// A lookup that records what Open tells it and answers with a palette of its own, or not.
class ScriptedLookup final : public PaletteLookup {
  public:
    explicit ScriptedLookup(bool gives) : gives_(gives) {}
    // Logs every palette path Open tries, together with the name it tried there.
    void Trying(const std::string& path, const std::string& name) override {
        calls.push_back("trying " + path + " " + name);
    }
    // Logs the reason the palette file failed; then either fails with "none given" or installs the
    // uniform palette {9, 8, 7}, whose colour a later check reads back from a drawn pixel.
    Status Otherwise(TilImage& image, const Status& why) override {
        calls.push_back("otherwise " + why.reason());
        if (!gives_) return Status::Failure("none given");
        image.palette = UniformPalette({9, 8, 7});
        return Status::Ok();
    }
    std::vector<std::string> calls;

  private:
    bool gives_;
};

// Its palette number is 6, and Open looks for 7.spl beside the file, as the next test checks.
TilBuilder Sprite() { return TilBuilder().type(3).size(3, 1).paletteNumber(6).row(3, {1, 2, 3}); }

TEST_F(Codec, OpenTakesTheNumberedPaletteFileBesideTheFile) {
    const std::string til = dir.Write("sprite.til", Sprite().Bytes());
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), DistinctPalette()));
    // This lookup gives no palette of its own, so a successful open has to come from 7.spl.
    ScriptedLookup lookup(false);
    NoProgress quiet;
    const Status opened = OpenTil(image, til, lookup, sink, quiet);
    ASSERT_TRUE(opened.ok()) << opened.reason();
    // One attempt with no Otherwise call: the file was found and read.
    EXPECT_EQ(lookup.calls, std::vector<std::string>{"trying " + dir.Path("7.spl") + " 7.spl"});
    EXPECT_EQ(sink.At(2, 0), Colour(3));
    const std::int32_t size = static_cast<std::int32_t>(Sprite().Bytes().size());
    EXPECT_EQ(image.fileSize, size);
    const std::string rule = "+++++++++++++++++++++++++++++++++++++++++\n";
    // The report gives the name, the byte size, then type, sub and size between two ruled lines.
    EXPECT_EQ(FileReport("sprite.til", image),
              "Til file: sprite.til\nSize: " + std::to_string(size) + " bytes\n" + rule +
                  "type:3 sub:0\nimgX:3 imgY:1\n\n" + rule);
}

// Only a regular file is a palette file: a folder or a pipe in its place is one that cannot be
// opened (and a pipe no program writes to must not keep Open waiting).
TEST_F(Codec, OpenAsksTheLookupWhenThePaletteFileIsMissingOrNoRegularFile) {
    struct Case {
        const char* what;
        // Creates whatever stands at the palette path, or nothing at all.
        void (*make)(const std::string& path);
        std::string why;
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}, "No such file or directory"},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "is a folder"},
        {"pipe", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string til = folder.Write("sprite.til", Sprite().Bytes());
        c.make(folder.Path("7.spl"));
        NoProgress quiet;

        TilImage given;
        ScriptedLookup gives(true);
        RecordingSink drawn;
        // When the lookup supplies a palette, Open succeeds and the picture is drawn with the
        // lookup's colours.
        ASSERT_TRUE(OpenTil(given, til, gives, drawn, quiet).ok());
        EXPECT_EQ(gives.calls.back(), "otherwise " + c.why);
        EXPECT_EQ(drawn.At(0, 0), PixelOf({9, 8, 7}));

        TilImage none;
        BesidePaletteLookup beside;
        // With BesidePaletteLookup the same failure becomes NoPalette, and its reason joins the
        // path with the cause.
        const Status failed = OpenTil(none, til, beside, drawn, quiet);
        EXPECT_EQ(failed.code(), StatusCode::NoPalette);
        EXPECT_EQ(failed.reason(),
                  "cannot open its palette file " + folder.Path("7.spl") + ": " + c.why);
    }
}

TEST_F(Codec, OpenRefusesWhatIsNoRegularFileBeforeReadingIt) {
    // Open must refuse the pipe without reading it, since reading a pipe no program writes to
    // would block.
    ASSERT_EQ(mkfifo(dir.Path("pipe.til").c_str(), 0600), 0);
    BesidePaletteLookup beside;
    NoProgress quiet;
    const Status pipe = OpenTil(image, dir.Path("pipe.til"), beside, sink, quiet);
    EXPECT_EQ(pipe.code(), StatusCode::Failed);
    EXPECT_EQ(pipe.reason(), kNotARegularFile);
    // A folder and a missing path fail with their own reasons.
    EXPECT_EQ(OpenTil(image, dir.path(), beside, sink, quiet).reason(), kIsAFolder);
    EXPECT_EQ(OpenTil(image, dir.Path("gone.til"), beside, sink, quiet).reason(),
              "No such file or directory");
    // None of the three failures leaves a file open in the image.
    EXPECT_FALSE(image.tilFile.IsOpen());
}

TEST_F(Codec, OpenOfAKindWithoutDecoderReadsTheHeaderOnly) {
    const std::string til = dir.Write("other.til", TilBuilder().type(2).size(4, 5).Bytes());
    // Set beforehand: after a header-only open it is still 1, while imgX and imgY are taken from
    // the header.
    image.sub = 1;
    BesidePaletteLookup beside;
    NoProgress quiet;
    const Status opened = OpenTil(image, til, beside, sink, quiet);
    EXPECT_EQ(opened.code(), StatusCode::NothingToDecode);
    EXPECT_EQ(opened.reason(), "unsupported type 2");
    EXPECT_EQ(image.imgX, 4);
    EXPECT_EQ(image.imgY, 5);
    EXPECT_EQ(image.sub, 1);
    EXPECT_TRUE(sink.log.empty());
}

// A format plugin holds the bytes already: they are opened as a stream, header first.
TEST_F(Codec, StreamOverBytesInMemoryOpensAndDecodes) {
    std::vector<std::uint8_t> bytes = Flat8().Bytes();
    // The stream reads straight from bytes, which must stay alive until the stream is done with.
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(ReadTilStream(image, stream).ok());
    EXPECT_EQ(image.type, kTypeFlat);
    EXPECT_EQ(image.sub, 1);
    EXPECT_EQ(image.imgX, 3);
    EXPECT_EQ(image.fileSize, static_cast<std::int32_t>(bytes.size()));
    BesidePaletteLookup beside;
    NoProgress quiet;
    // The palette is inside the file, so an empty folder does not matter here.
    ASSERT_TRUE(DecodeOpenTil(image, "", beside, sink, quiet).ok());
    EXPECT_EQ(sink.At(2, 1), Colour(6));
}

}  // namespace
