// Feeds arbitrary bytes to the palette readers: as a palette file (".spl", "pal.*") loaded from
// disk, and as a stream holding a palette block at an offset taken from the input itself (as a
// .til file's 32-bit palette offset, and as any 64-bit offset a caller may pass).
//
// What the callers rely on is checked exactly: the 1024 bytes after the block's 8 unread bytes
// become the palette, bytes the file does not hold read as 0, and a block wholly past the end of
// the file leaves the palette as it was.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "til/palette.h"
#include "til/til_image.h"

namespace {

// The palette a reader starts from: no entry of it is 0, so a byte cleared by mistake shows.
Palette StartingPalette() {
    Palette palette;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = static_cast<std::uint8_t>(0x80 | (i * 7 + 1));
    }
    return palette;
}

// What a reader must leave: the block's bytes that the file holds, zeros for the rest, or the
// palette unchanged when not one byte of the block lies inside the file.
Palette ExpectedPalette(const std::uint8_t* data, std::size_t size, std::uint64_t blockOffset) {
    const Palette start = StartingPalette();
    // The first palette byte lies 8 bytes into the block; an offset this close to the top of the
    // 64-bit range puts it past any file.
    if (blockOffset > UINT64_MAX - kPaletteBlockSkip) return start;
    const std::uint64_t first = blockOffset + kPaletteBlockSkip;
    if (first >= size) return start;
    Palette expected{};
    const std::size_t held = std::min<std::uint64_t>(kPaletteBytes, size - first);
    std::copy(data + first, data + first + held, expected.begin());
    return expected;
}

// One file for the whole run, rewritten for every input and removed at exit.
const std::string& PaletteFilePath() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/quorvex-palette-fuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        FUZZ_CHECK(fd >= 0);
        close(fd);
        return pattern;
    }();
    static const bool removeAtExit = [] {
        std::atexit([] { std::remove(PaletteFilePath().c_str()); });
        return true;
    }();
    (void)removeAtExit;
    return path;
}

void CheckBlockAt(const std::uint8_t* data, std::size_t size, std::uint64_t blockOffset) {
    std::FILE* stream = OpenMemoryStream(data, size);
    FUZZ_CHECK(stream != nullptr);
    Palette palette = StartingPalette();
    ReadPaletteBlock(stream, blockOffset, palette);
    std::fclose(stream);
    FUZZ_CHECK(palette == ExpectedPalette(data, size, blockOffset));
}

std::uint64_t LittleEndian(const std::uint8_t* data, std::size_t size, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes && i < size; ++i) value |= std::uint64_t{data[i]} << (8 * i);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input as a palette file on disk, read as "Set pall..." and Open read one.
    const std::string& path = PaletteFilePath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, out) == size);
    FUZZ_CHECK(std::fclose(out) == 0);
    Palette palette = StartingPalette();
    FUZZ_CHECK(LoadPaletteFile(path.c_str(), palette));
    FUZZ_CHECK(palette == ExpectedPalette(data, size, 0));

    // A palette block inside a .til file, at an offset the file itself gives.
    CheckBlockAt(data, size, 0);
    CheckBlockAt(data, size, LittleEndian(data, size, 4));
    CheckBlockAt(data, size, LittleEndian(data, size, 8));
    return 0;
}
