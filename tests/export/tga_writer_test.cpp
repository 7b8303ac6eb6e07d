/*
 * Checks the TGA export byte for byte: WriteTga, which returns 1 or 0 and reports failures in
 * message boxes through DisplayState, and WriteTgaFile and ConvertToBgr, which return a Status.
 * Pictures are built from letter grids with FillImage; a table per kind gives each letter's blue,
 * green and red bytes, and ExpectedFile joins them behind the 18-byte header. Success tests cover
 * the four kinds, banded against whole writing, the header, the 16-bit expansion, uncovered cells,
 * the palette in use and empty pictures. Failure tests require no new file, an unchanged older
 * file, and exact messages and progress.
 */
#include "export/tga_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <map>

#include "export/picture_source.h"
#include "export_fixtures.h"
#include "output/atomic_file.h"
#include "viewer/save_command.h"

using namespace export_test;

namespace {

// The 18-byte TGA header: image type 2 at byte 2, width 7 and height 5 low byte first at bytes 12
// to 15, 0x18 (24 bits per pixel) at byte 16, and 0x20 at byte 17 so rows run top to bottom.
const Bytes kHeader7x5 = {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00,
                          0x00, 0x00, 0x00, 0x07, 0x00, 0x05, 0x00, 0x18, 0x20};

// What each letter becomes in the file, blue, green, red.
using LetterBytes = std::map<char, Bytes>;
// K stands for palette entry 0, 0x12 0x34 0x56, which is stored reversed as blue, green, red.
const LetterBytes kPaletted = {{'R', {0x00, 0x00, 0xFF}},
                               {'B', {0xFF, 0x00, 0x00}},
                               {'G', {0x00, 0xFF, 0x00}},
                               {'K', {0x56, 0x34, 0x12}}};
// 0xF800, 0x001F, 0x07E0 and 0x0000: the freed low bits are set, so none is pure.
const LetterBytes kDirect16 = {{'R', {0x07, 0x03, 0xFF}},
                               {'B', {0xFF, 0x03, 0x07}},
                               {'G', {0x07, 0xFF, 0x07}},
                               {'K', {0x07, 0x03, 0x07}}};

// Joins the header and each letter's bytes row by row; with an empty header it yields just the
// pixel block, the form ConvertToBgr produces.
Bytes ExpectedFile(const Bytes& header, const std::vector<std::string>& rows,
                   const LetterBytes& letters) {
    Bytes file = header;
    for (const std::string& row : rows) {
        for (char c : row) {
            const Bytes& px = letters.at(c);
            file.insert(file.end(), px.begin(), px.end());
        }
    }
    return file;
}

// Holds everything WriteTga needs, plus recorders that capture its message boxes and progress
// lines for the checks.
struct WriterHarness {
    TempDir folder;
    TilImage image;
    DisplayState display;
    MessageRecorder messages;
    ProgressRecorder progress;
    // Boxes go to the recorder, and the window 77 lets the tests check which window owns each box.
    WriterHarness() {
        display.messages = &messages;
        display.mainWindow = 77;
    }
    // Returns WriteTga's result, 1 when the file was written and 0 when not; default options
    // refuse no output step.
    int Write(const std::string& path, OutputOptions output = {}) {
        return WriteTga(path.c_str(), image, display, progress, output);
    }
};

struct KindCase {
    const char* name;
    int type;
    int sub;
    // The letters' expected bytes; both row kinds share the paletted table, so sub 0 and sub 1
    // must give the same colours.
    const LetterBytes* letters;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class TgaKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(TgaKinds, WholeFileByteForByte) {
    const KindCase& k = GetParam();
    WriterHarness h;
    FillImage(h.image, k.type, k.sub, Letters7x5());
    std::string path = h.folder.Path("out.tga");
    ASSERT_EQ(h.Write(path), 1);
    // The whole file is compared, header included.
    EXPECT_EQ(ReadFileBytes(path), ExpectedFile(kHeader7x5, Letters7x5(), *k.letters));
    // A successful write shows no message box.
    EXPECT_TRUE(h.messages.boxes.empty());
    EXPECT_EQ(h.progress.Lines(), RecordedProgress(5));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(h.folder.Entries(), std::set<std::string>{"out.tga"});
}

TEST_P(TgaKinds, MemoryConversionMatchesThePixelBlock) {
    const KindCase& k = GetParam();
    TilImage image;
    FillImage(image, k.type, k.sub, Letters7x5());
    std::vector<std::uint8_t> bgr;
    ProgressRecorder progress;
    // ConvertToBgr fills the vector with the pixel block alone, without a header, and reports the
    // same progress as a file write.
    ASSERT_TRUE(ConvertToBgr(image, bgr, &progress).ok());
    Bytes expected = ExpectedFile({}, Letters7x5(), *k.letters);
    EXPECT_EQ(bgr, expected);
    EXPECT_EQ(progress.Lines(), RecordedProgress(5));
}

TEST_P(TgaKinds, BandsWriteTheBytesAndMessagesOfTheWholePicture) {
    const KindCase& k = GetParam();
    // 300 x 700: three bands, the last one short; every row differs from its neighbours.
    std::vector<std::string> rows;
    const std::string letters = "RBGK";
    for (int y = 0; y < 700; ++y) {
        std::string row;
        // The x divisor gives runs of 1 to 5 equal pixels and the y term shifts each row by one
        // letter: row 0 is RBGK repeated, row 1 is BBGGKKRR repeated.
        for (int x = 0; x < 300; ++x) row += letters[(x / (1 + y % 5) + y) % 4];
        rows.push_back(row);
    }
    TempDir folder;
    TilImage image;
    FillImage(image, k.type, k.sub, rows);
    ProgressRecorder whole;
    ProgressRecorder bands;
    ASSERT_TRUE(WriteTgaFile(folder.Path("whole.tga").c_str(), image, &whole).ok());
    // The same picture is written again with Durability::Later and TgaBuffering::Bands; the first
    // write uses the defaults.
    ASSERT_TRUE(WriteTgaFile(folder.Path("bands.tga").c_str(), image, &bands, Durability::Later,
                             TgaBuffering::Bands)
                    .ok());
    const Bytes expected = ReadFileBytes(folder.Path("whole.tga"));
    // 18 header bytes plus 3 bytes for each of 300 x 700 pixels, 630018 in all.
    ASSERT_EQ(expected.size(), 18u + 3u * 300 * 700);
    EXPECT_EQ(ReadFileBytes(folder.Path("bands.tga")), expected);
    // Banded writing must report progress line for line like the whole write.
    EXPECT_EQ(bands.Lines(), whole.Lines());
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"whole.tga", "bands.tga"}));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TgaKinds,
                         ::testing::Values(KindCase{"Paletted8", 1, 1, &kPaletted},
                                           KindCase{"Direct16", 1, 0, &kDirect16},
                                           KindCase{"RowsSplPalette", 3, 0, &kPaletted},
                                           KindCase{"RowsOwnPalette", 3, 1, &kPaletted}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return info.param.name;
                         });

TEST(TgaHeader, SixHundredFortyByFourHundredEighty) {
    const Bytes expected = {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00,
                            0x00, 0x00, 0x00, 0x80, 0x02, 0xE0, 0x01, 0x18, 0x20};
    // 640 is 0x0280 and 480 is 0x01E0, so the size bytes read 0x80 0x02 0xE0 0x01, low byte first.
    auto header = TgaHeader(640, 480);
    EXPECT_EQ(Bytes(header.begin(), header.end()), expected);
}

TEST(TgaWriter, SixHundredFortyByFourHundredEightyFile) {
    WriterHarness h;
    // All blue but a red top-left and a green bottom-right pixel, which mark the two ends of the
    // pixel block.
    std::vector<std::string> rows(480, std::string(640, 'B'));
    rows[0][0] = 'R';
    rows[479][639] = 'G';
    FillImage(h.image, 3, 0, rows);
    std::string path = h.folder.Path("big.tga");
    ASSERT_EQ(h.Write(path), 1);
    Bytes file = ReadFileBytes(path);
    // 18 + 640 x 480 x 3 = 921618.
    ASSERT_EQ(file.size(), 921618u);
    const Bytes header = {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00,
                          0x00, 0x00, 0x00, 0x80, 0x02, 0xE0, 0x01, 0x18, 0x20};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
    // The first pixel of the file is the top-left one; the last is the bottom-right one.
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 21), (Bytes{0x00, 0x00, 0xFF}));
    EXPECT_EQ(Bytes(file.begin() + 21, file.begin() + 24), (Bytes{0xFF, 0x00, 0x00}));
    EXPECT_EQ(Bytes(file.end() - 3, file.end()), (Bytes{0x00, 0xFF, 0x00}));
    // Progress matches RecordedProgress for the picture's 480 rows.
    EXPECT_EQ(h.progress.Lines(), RecordedProgress(480));
}

TEST(TgaWriter, SixteenBitRule) {
    WriterHarness h;
    h.image.type = 1;
    h.image.sub = 0;
    h.image.imgX = 5;
    h.image.imgY = 1;
    // Five 16-bit pixels, low byte first: 0x0000, 0xFFFF, 0xF800 (red), 0x07E0 (green) and 0x001F
    // (blue).
    const Bytes stored = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00};
    h.image.dataBuffer.Allocate(stored.size());
    std::copy(stored.begin(), stored.end(), h.image.dataBuffer.data());
    std::string path = h.folder.Path("rule.tga");
    ASSERT_EQ(h.Write(path), 1);
    Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 18u + 15u);
    // Each channel moves to the top of its byte with the freed low bits set: 5-bit red 0 gives
    // 0x07, 6-bit green 0 gives 0x03, 5-bit 0x1F gives 0xFF, so black reads 07 03 07 and pure red,
    // blue first, 07 03 FF.
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()),
              (Bytes{0x07, 0x03, 0x07, 0xFF, 0xFF, 0xFF, 0x07, 0x03, 0xFF, 0x07, 0xFF, 0x07, 0xFF,
                     0x03, 0x07}));
}

TEST(TgaWriter, UncoveredRowRecordCellsTakeTheColourOfEntryZero) {
    // Sub 0 and sub 1 row pictures must treat uncovered cells alike.
    for (int sub : {0, 1}) {
        WriterHarness h;
        // A type-3 picture whose canvas is all 0 but one cell.
        FillImage(h.image, 3, sub, {"KKK", "KRK"});
        std::string path = h.folder.Path("canvas.tga");
        ASSERT_EQ(h.Write(path), 1);
        Bytes file = ReadFileBytes(path);
        // 3 x 2 pixels of 3 bytes each.
        ASSERT_EQ(file.size(), 18u + 18u);
        // Every K cell reads as entry 0 reversed, 56 34 12; the one R cell reads as red.
        EXPECT_EQ(Bytes(file.begin() + 18, file.end()),
                  (Bytes{0x56, 0x34, 0x12, 0x56, 0x34, 0x12, 0x56, 0x34, 0x12,  //
                         0x56, 0x34, 0x12, 0x00, 0x00, 0xFF, 0x56, 0x34, 0x12}))
            << "sub " << sub;
    }
}

TEST(TgaWriter, UsesThePaletteInUseAtTheTimeOfTheSave) {
    WriterHarness h;
    FillImage(h.image, 3, 0, Letters7x5());
    std::string path = h.folder.Path("pal.tga");
    ASSERT_EQ(h.Write(path), 1);
    Bytes before = ReadFileBytes(path);
    // Another palette file was picked: red becomes white, entry 0 black.
    h.image.palette[4 * 1] = 0xFF;
    h.image.palette[4 * 1 + 1] = 0xFF;
    h.image.palette[4 * 1 + 2] = 0xFF;
    h.image.palette[0] = h.image.palette[1] = h.image.palette[2] = 0;
    // Written again over the first file, now with the changed palette.
    ASSERT_EQ(h.Write(path), 1);
    LetterBytes recoloured = kPaletted;
    recoloured['R'] = {0xFF, 0xFF, 0xFF};
    recoloured['K'] = {0x00, 0x00, 0x00};
    EXPECT_EQ(ReadFileBytes(path), ExpectedFile(kHeader7x5, Letters7x5(), recoloured));
    // The bytes really differ, so the second write replaced the first result.
    EXPECT_NE(ReadFileBytes(path), before);
}

// A zero width or height still succeeds and writes the header alone, whose size fields keep the
// other dimension, e.g. 0 x 5 stores 5 at byte 14.
TEST(TgaWriter, PictureWithoutPixelsGivesTheHeaderAlone) {
    struct Case {
        int type, sub, w, h;
        Bytes header;
    };
    const std::vector<Case> cases = {
        {1, 1, 0, 5, {0, 0, 2, 0, 0, 0, 0, 0x18, 0, 0, 0, 0, 0, 0, 5, 0, 0x18, 0x20}},
        {1, 0, 7, 0, {0, 0, 2, 0, 0, 0, 0, 0x18, 0, 0, 0, 0, 7, 0, 0, 0, 0x18, 0x20}},
        {3, 0, 0, 0, {0, 0, 2, 0, 0, 0, 0, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x20}},
    };
    for (const Case& c : cases) {
        WriterHarness h;
        h.image.type = c.type;
        h.image.sub = c.sub;
        h.image.imgX = c.w;
        h.image.imgY = c.h;
        std::string path = h.folder.Path("empty.tga");
        EXPECT_EQ(h.Write(path), 1) << c.w << "x" << c.h;
        EXPECT_EQ(ReadFileBytes(path), c.header);
        EXPECT_TRUE(h.messages.boxes.empty());
        // Progress is still reported for the given height, so the 0 x 5 case matches
        // RecordedProgress(5).
        EXPECT_EQ(h.progress.Lines(), RecordedProgress(c.h));
    }
}

// ---- Failures: nothing broken is left, an older file survives, the messages are exact.

const Bytes kOldFile = {'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};

TEST(TgaWriterFailure, FileThatCannotBeCreated) {
    WriterHarness h;
    FillImage(h.image, 1, 1, Letters7x5());
    // A plain file and a folder, to be aimed at as if the file were a folder and the folder a
    // file.
    WriteFileBytes(h.folder.Path("plain"), kOldFile);
    mkdir(h.folder.Path("folder").c_str(), 0755);
    // Root may write any folder, so the failures are made with paths no one can create.
    const std::vector<std::string> paths = {
        h.folder.Path("no/such/folder/out.tga"),  // the folder does not exist
        h.folder.Path("plain/out.tga"),           // a file stands where the folder should be
        h.folder.Path("folder"),                  // the target is a folder
        h.folder.Path("folder/"),
        "",
    };
    // Every path, including the empty one, must fail at creation.
    for (const std::string& path : paths) {
        // The recorders are cleared so each path is judged by its own messages.
        h.messages.boxes.clear();
        h.progress.messages.clear();
        EXPECT_EQ(h.Write(path), 0) << path;
        // The message's text, including its punctuation, must match exactly.
        EXPECT_EQ(h.messages.Lines(),
                  std::vector<std::string>{"Error Write TGA File!|Can`t create output file !!!"})
            << path;
        // Every box is owned by the harness's main window, 77.
        EXPECT_EQ(h.messages.Owners(), std::vector<win::HWND>(h.messages.boxes.size(), 77));
        // Creation fails before any progress is reported.
        EXPECT_TRUE(h.progress.messages.empty());
    }
    // The failed writes leave nothing behind and do not touch the existing file.
    EXPECT_EQ(h.folder.Entries(), (std::set<std::string>{"plain", "folder"}));
    EXPECT_EQ(ReadFileBytes(h.folder.Path("plain")), kOldFile);
}

TEST(TgaWriterFailure, BufferThatCannotBeAllocated) {
    WriterHarness h;
    // 65535 x 65535 x 3 bytes is more than any buffer the program asks for.
    h.image.type = 1;
    h.image.sub = 1;
    h.image.imgX = 65535;
    h.image.imgY = 65535;
    std::string path = h.folder.Path("huge.tga");
    WriteFileBytes(path, kOldFile);
    EXPECT_EQ(h.Write(path), 0);
    EXPECT_EQ(h.messages.Lines(),
              std::vector<std::string>{"Error Write TGA File!|Can`t creating data buffer!!!"});
    EXPECT_TRUE(h.progress.messages.empty());
    // The old file at the target survives and no temporary file appears.
    EXPECT_EQ(ReadFileBytes(path), kOldFile);
    EXPECT_EQ(h.folder.Entries(), std::set<std::string>{"huge.tga"});
}

struct RefusedCase {
    const char* name;
    int type, sub;
    int canvasW, canvasH;  // the size the source buffer was made for (-1: no buffer)
    // Multiplies the canvas size when the buffers are made, so 1 where a 16-bit picture needs 2
    // gives a buffer half the size.
    int bytesPerPixel;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class TgaRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TgaRefused, NoFileOldFileKeptProgressAtZeroNoMessage) {
    const RefusedCase& c = GetParam();
    WriterHarness h;
    h.image.type = c.type;
    h.image.sub = c.sub;
    h.image.imgX = 7;
    h.image.imgY = 5;
    // The same size goes to both the pixel buffer and the index canvas, whichever one the kind
    // would read.
    if (c.canvasW >= 0) {
        std::uint64_t n = std::uint64_t(c.canvasW) * c.canvasH * c.bytesPerPixel;
        h.image.dataBuffer.Allocate(n, true);
        h.image.indexCanvas.Allocate(n, true);
    }
    std::string fresh = h.folder.Path("fresh.tga");
    EXPECT_EQ(h.Write(fresh), 0);
    EXPECT_FALSE(PathExists(fresh));
    EXPECT_TRUE(h.messages.boxes.empty());
    // The refusal comes after the progress range is set but before any row, and unlike a failed
    // create it shows no message box.
    EXPECT_EQ(h.progress.Lines(), (std::vector<std::string>{"range 0 5", "pos 0"}));

    std::string old = h.folder.Path("old.tga");
    WriteFileBytes(old, kOldFile);
    // The same refusal over an existing file leaves that file as it was.
    EXPECT_EQ(h.Write(old), 0);
    EXPECT_EQ(ReadFileBytes(old), kOldFile);
    EXPECT_EQ(h.folder.Entries(), std::set<std::string>{"old.tga"});
}

// Each case is named after its kind and buffer, e.g. Direct16HalfBuffer holds 35 bytes where a 7 x
// 5 picture of 16-bit pixels needs 70, and RowsOlderSmallerCanvas has a 3 x 3 canvas for a 7 x 5
// picture.
INSTANTIATE_TEST_SUITE_P(
    KindsAndBuffers, TgaRefused,
    ::testing::Values(
        // Kinds that are not written, with buffers that would cover them.
        RefusedCase{"Type2", 2, 0, 7, 5, 2}, RefusedCase{"Type0", 0, 0, 7, 5, 2},
        RefusedCase{"Type1Sub2", 1, 2, 7, 5, 2}, RefusedCase{"Type3Sub2", 3, 2, 7, 5, 2},
        RefusedCase{"Type4Sub1", 4, 1, 7, 5, 2}, RefusedCase{"Type1SubMinus1", 1, -1, 7, 5, 2},
        // Buffers that do not hold the picture: none, an older smaller picture, 8-bit indices
        // where 16-bit pixels are needed.
        RefusedCase{"Paletted8NoBuffer", 1, 1, -1, -1, 1},
        RefusedCase{"RowsNoCanvas", 3, 0, -1, -1, 1},
        RefusedCase{"RowsOlderSmallerCanvas", 3, 1, 3, 3, 1},
        RefusedCase{"Direct16HalfBuffer", 1, 0, 7, 5, 1}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(TgaWriterFailure, SizeOutsideSixteenBitsIsRefused) {
    // Negative sizes and 65536 do not fit the header's two-byte size fields.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{-1, 5}, {7, -3}, {65536, 1}}) {
        WriterHarness hr;
        hr.image.type = 3;
        hr.image.sub = 0;
        hr.image.imgX = w;
        hr.image.imgY = h;
        // A 1 MiB canvas, so the buffer's size is not why these are refused.
        hr.image.indexCanvas.Allocate(1 << 20, true);
        std::string path = hr.folder.Path("odd.tga");
        EXPECT_EQ(hr.Write(path), 0);
        EXPECT_FALSE(PathExists(path));
        EXPECT_TRUE(hr.messages.boxes.empty());
    }
}

struct FaultCase {
    const char* name;
    OutputFault fault;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class TgaWriteFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TgaWriteFault, FailureIsReportedAndNothingIsLost) {
    WriterHarness h;
    FillImage(h.image, 1, 0, Letters7x5());
    std::string fresh = h.folder.Path("fresh.tga");
    std::string old = h.folder.Path("old.tga");
    WriteFileBytes(old, kOldFile);
    OutputOptions faulted;
    // The chosen output step is refused on every write made with these options.
    faulted.refusals = Refusing(GetParam().fault);
    EXPECT_EQ(h.Write(fresh, faulted), 0);
    EXPECT_EQ(h.Write(old, faulted), 0);
    // The writer adds no message of its own; the command reports the failure.
    EXPECT_TRUE(h.messages.boxes.empty());
    // Each of the two writes reports the full five-row progress before failing, so the pixels were
    // all converted before the refused step.
    EXPECT_EQ(h.progress.messages.size(), 2 * RecordedProgress(5).size());
    EXPECT_EQ(ReadFileBytes(old), kOldFile);
    // The refused fresh write leaves no file, and the refused replacement leaves no temporary
    // file.
    EXPECT_EQ(h.folder.Entries(), std::set<std::string>{"old.tga"});
    // Once the fault is gone the same save works and replaces the old file.
    EXPECT_EQ(h.Write(old), 1);
    // A 16-bit picture, so the Direct16 table applies.
    EXPECT_EQ(ReadFileBytes(old), ExpectedFile(kHeader7x5, Letters7x5(), kDirect16));
}

INSTANTIATE_TEST_SUITE_P(EveryStep, TgaWriteFault,
                         ::testing::Values(FaultCase{"Write", OutputFault::Write},
                                           FaultCase{"Sync", OutputFault::Sync},
                                           FaultCase{"Close", OutputFault::Close},
                                           FaultCase{"Rename", OutputFault::Rename}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return info.param.name;
                         });

// Runs in a child process: the file-size limit makes the disk refuse the pixels, a real short
// write without any hook. Exits 0 when the write failed and left the old file alone.
void WriteUnderFileSizeLimit(const std::string& folderPath, const std::string& path) {
    TilImage image;
    // 100 x 100 pixels need 18 + 30000 bytes, well past the 4096-byte limit, while the 11-byte old
    // file fits under it.
    FillImage(image, 3, 1, std::vector<std::string>(100, std::string(100, 'R')));
    DisplayState display;
    ProgressRecorder progress;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 4096;
    // Going past RLIMIT_FSIZE normally sends SIGXFSZ, which ends the process; with it ignored, the
    // write instead fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    int written = WriteTga(path.c_str(), image, display, progress);
    // The checks are made in the child because only its exit code reaches the test.
    bool kept = ReadFileBytes(path) == kOldFile;
    bool alone = FolderEntries(folderPath) == std::set<std::string>{"limited.tga"};
    // std::_Exit ends the child at once, without atexit handlers or static destructors.
    std::_Exit(written == 0 && kept && alone ? 0 : 1);
}

TEST(TgaWriterFailure, RealShortWriteLeavesTheOldFile) {
    TempDir folder;
    std::string path = folder.Path("limited.tga");
    WriteFileBytes(path, kOldFile);
    // EXPECT_EXIT runs the function in a child process, so the lowered limit and the ignored
    // signal never reach this process; the empty pattern accepts any stderr.
    EXPECT_EXIT(WriteUnderFileSizeLimit(folder.path(), path), ::testing::ExitedWithCode(0), "");
    // The parent checks the file again once the child has exited.
    EXPECT_EQ(ReadFileBytes(path), kOldFile);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"limited.tga"});
}

TEST(TgaWriter, ReplacesAnOlderFileAndKeepsItsPermissions) {
    WriterHarness h;
    FillImage(h.image, 1, 1, Letters7x5());
    std::string path = h.folder.Path("old.tga");
    WriteFileBytes(path, kOldFile);
    // A distinctive mode to look for after the replacement.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(h.Write(path), 1);
    EXPECT_EQ(ReadFileBytes(path), ExpectedFile(kHeader7x5, Letters7x5(), kPaletted));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Masking with 0777 drops the file-type bits and keeps the permission bits alone.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
