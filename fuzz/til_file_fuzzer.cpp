// Feeds arbitrary bytes through everything that reads a .til file, as the viewer and the converter
// run it: Open (the header read, the choice of kind, the palette lookup and the matching decoder)
// in every alignment mode, the re-decode that "Set pall..." runs on a row-record picture, and the
// conversion of the decoded buffers into TGA pixels in memory. The input is the file; it is read
// through a stream over the bytes, so no file is written per input.
//
// Besides the sanitizers, every run checks what the callers rely on:
// - a decode never changes type, sub, imgX, imgY or alignMode;
// - the sink sees the picture's size first, then drawing start, rows inside the picture, and the
//   end of drawing once;
// - after Ready, the picture is imgX x imgY, the progress protocol ran to imgY, and the TGA
//   conversion accepts the buffers and yields imgX x imgY x 3 bytes;
// - the TGA pixels are the pixels the sink was given (type 1), and every cell of the index canvas
//   is what the sink shows there (type 3).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/picture_source.h"
#include "fuzz/fuzz_support.h"
#include "til/decoders.h"
#include "til/file_io.h"
#include "til/palette.h"
#include "til/pixel_sink.h"
#include "til/til_header.h"
#include "til/til_image.h"
#include "til/til_open.h"

namespace {

// A header may announce up to 2^28 pixels on a few bytes, and a sink may take such a picture (a
// gigabyte, and seconds of work per decode, by design). Here larger pictures than this meet a sink
// that has no memory for them, so they take the refusal path, and each input stays fast: the work
// of a decode grows with the picture, and every path of it is reached by small ones.
constexpr std::uint64_t kDecodedPixels = std::uint64_t{1} << 16;

// Checks the progress protocol: range 0..imgY, position 0, then y + 1 before each row y.
struct ProgressCheck : Progress {
    int messages = 0;
    std::int64_t range = -1;
    std::int64_t position = -1;
    void SetRange(std::int64_t high) override {
        FUZZ_CHECK(messages == 0);
        range = high;
        ++messages;
    }
    void SetPosition(std::uint64_t at) override {
        FUZZ_CHECK(static_cast<std::int64_t>(at) == position + 1);
        position = static_cast<std::int64_t>(at);
        ++messages;
    }
};

// Keeps the picture, refuses pictures over kDecodedPixels, and checks the order of the calls.
class CheckedSink final : public PixelSink {
  public:
    bool StartPicture(std::int32_t width, std::int32_t height) override {
        FUZZ_CHECK(!drawing_);
        started_ = false;
        if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
            kDecodedPixels) {
            return false;
        }
        started_ = pixels_.StartPicture(width, height);
        return started_;
    }
    bool StartDrawing() override {
        FUZZ_CHECK(started_ && !drawing_);
        drawing_ = pixels_.StartDrawing();
        return drawing_;
    }
    std::int32_t Columns() const override { return pixels_.Columns(); }
    std::uint32_t* Row(std::int32_t y) override {
        FUZZ_CHECK(drawing_ && y >= 0 && y < pixels_.height());
        return pixels_.Row(y);
    }
    void RowWritten(std::int32_t y, std::int32_t x0, std::int32_t x1) override {
        FUZZ_CHECK(drawing_ && y >= 0 && y < pixels_.height());
        FUZZ_CHECK(0 <= x0 && x0 < x1 && x1 <= pixels_.width());
    }
    void EndDrawing() override {
        FUZZ_CHECK(drawing_);
        drawing_ = false;
    }
    bool drawing() const { return drawing_; }
    const PixelBufferSink& picture() const { return pixels_; }

  private:
    PixelBufferSink pixels_;
    bool started_ = false;
    bool drawing_ = false;
};

// A palette in which every entry differs from every other, so a wrong index shows.
Palette DistinctPalette(std::uint8_t salt) {
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = static_cast<std::uint8_t>(i);
        palette[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
        palette[4 * i + 2] = static_cast<std::uint8_t>(i ^ salt);
        palette[4 * i + 3] = 0x5A;
    }
    return palette;
}

void CheckConversion(const TilImage& image, const PixelBufferSink& picture) {
    std::vector<std::uint8_t> bgr;
    const Status converted = ConvertToBgr(image, bgr, nullptr);
    FUZZ_CHECK(converted.ok());
    const std::uint64_t width = static_cast<std::uint64_t>(image.imgX);
    const std::uint64_t height = static_cast<std::uint64_t>(image.imgY);
    FUZZ_CHECK(bgr.size() == width * height * 3);
    if (image.type != kTypeFlat || width == 0 || height == 0)
        return;  // an empty picture has no rows
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint8_t* p = bgr.data() + 3 * (y * width + x);
            FUZZ_CHECK(picture.At(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) ==
                       SurfacePixel(Rgb{p[2], p[1], p[0]}));
        }
    }
}

// A row-record picture: a cell of the index canvas that holds a non-zero index shows that index's
// colour in the picture; a cell holding 0 was either covered by index 0 or covered by no row.
void CheckIndexCanvas(const TilImage& image, const PixelBufferSink& picture) {
    const std::uint64_t width = static_cast<std::uint64_t>(image.imgX);
    const std::uint64_t height = static_cast<std::uint64_t>(image.imgY);
    FUZZ_CHECK(image.indexCanvas.size() == width * height);
    FUZZ_CHECK(image.rowPlacement.size() == height);
    if (width == 0 || height == 0) return;  // an empty picture has no rows
    const std::uint32_t zero = SurfacePixel(PaletteColour(image.palette, 0));
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint8_t index = image.indexCanvas[y * width + x];
            const std::uint32_t shown =
                picture.At(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            if (index != 0) {
                FUZZ_CHECK(shown == SurfacePixel(PaletteColour(image.palette, index)));
            } else {
                FUZZ_CHECK(shown == 0 || shown == zero);
            }
        }
    }
}

// The palette of a type-3 sub-0 file comes from no file here: the numbered file is looked for in a
// folder that does not exist, and the lookup then gives a palette of its own.
constexpr char kNoFolder[] = "/nonexistent/quorvex-fuzz";

class FuzzPaletteLookup final : public PaletteLookup {
  public:
    void Trying(const std::string& path, const std::string& name) override {
        FUZZ_CHECK(name.size() > 4 && name.compare(name.size() - 4, 4, ".spl") == 0);
        FUZZ_CHECK(path.size() > name.size() &&
                   path.compare(path.size() - name.size(), name.size(), name) == 0);
        ++tried;
    }
    Status Otherwise(TilImage& image, const Status& why) override {
        FUZZ_CHECK(!why.ok());
        image.palette = DistinctPalette(0x33);
        return Status::Ok();
    }
    int tried = 0;
};

enum class Decoder { Open, SplPalette };

void DecodeAndCheck(TilImage& image, Decoder decoder, RowAlign mode) {
    ProgressCheck progress;
    CheckedSink sink;

    const std::int32_t type = image.type, sub = image.sub, imgX = image.imgX, imgY = image.imgY;
    const RowAlign alignMode = image.alignMode;

    const bool tooLarge =
        static_cast<std::uint64_t>(imgX) * static_cast<std::uint64_t>(imgY) > kDecodedPixels;
    Status result;
    if (decoder == Decoder::Open) {
        FuzzPaletteLookup palettes;
        image.alignMode = mode;
        result = DecodeOpenTil(image, kNoFolder, palettes, sink, progress);
        image.alignMode = alignMode;
        // The lookup gives a palette whenever it is asked: a decoder ran.
        FUZZ_CHECK(result.code() != StatusCode::NoPalette);
        FUZZ_CHECK(palettes.tried == (NeedsPaletteFile(image) ? 1 : 0));
    } else {
        result = DecodeRowsSplPalette(image, sink, progress, mode);
    }
    FUZZ_CHECK(!sink.drawing());
    if (tooLarge) FUZZ_CHECK(result.code() == StatusCode::SinkRefused);

    FUZZ_CHECK(result.code() != StatusCode::NothingToDecode);
    FUZZ_CHECK(image.type == type && image.sub == sub && image.imgX == imgX && image.imgY == imgY &&
               image.alignMode == alignMode);
    if (!result) return;
    const PixelBufferSink& picture = sink.picture();
    FUZZ_CHECK(picture.width() == imgX && picture.height() == imgY);
    FUZZ_CHECK(progress.range == imgY && progress.position == imgY);

    if (image.type == kTypeRows) CheckIndexCanvas(image, picture);
    CheckConversion(image, picture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TilImage image;
    // Open: measure the file, read the header, decide the kind.
    FUZZ_CHECK(ReadTilStream(image, OpenMemoryStream(data, size)).ok());
    FUZZ_CHECK(image.fileSize == static_cast<std::int32_t>(size));
    FUZZ_CHECK(image.type >= 0 && image.type <= 0xFFFF && image.imgX >= 0 && image.imgX <= 0xFFFF &&
               image.imgY >= 0 && image.imgY <= 0xFFFF);
    if (!HasDecoder(image)) {
        // No decoder for this kind: nothing is decoded and nothing is drawn.
        FuzzPaletteLookup palettes;
        CheckedSink sink;
        ProgressCheck progress;
        const Status opened = DecodeOpenTil(image, kNoFolder, palettes, sink, progress);
        FUZZ_CHECK(opened.code() == StatusCode::NothingToDecode);
        FUZZ_CHECK(palettes.tried == 0 && progress.messages == 0);
        FUZZ_CHECK(DecodeTil(image, sink, progress, image.alignMode).code() ==
                   StatusCode::NothingToDecode);
        return 0;
    }

    if (image.type == kTypeFlat) {
        DecodeAndCheck(image, Decoder::Open, image.alignMode);
    } else {
        // Open in the starting mode, then the three buttons, and a mode no button sets.
        for (RowAlign mode :
             {RowAlign::Offset, RowAlign::Left, RowAlign::Right, static_cast<RowAlign>(7)}) {
            DecodeAndCheck(image, Decoder::Open, mode);
        }
        // "Set pall..." on a row-record picture decodes it again with the chosen palette.
        image.palette = DistinctPalette(0xC5);
        DecodeAndCheck(image, Decoder::SplPalette, RowAlign::Offset);
    }
    return 0;
}
