#include "til/palette.h"

#include <limits>

#include "til/file_io.h"

void ReadPaletteBlock(std::FILE* file, std::uint64_t blockOffset, Palette& palette) {
    // The entries of a block this close to the top of the offset range would start past it: past
    // the end of any file, not back at its beginning.
    if (blockOffset > std::numeric_limits<std::uint64_t>::max() - kPaletteBlockSkip) return;
    Palette read;
    if (ReadAt(file, blockOffset + kPaletteBlockSkip, read.data(), kPaletteBytes) > 0) {
        palette = read;
    }
}

bool LoadPaletteFile(const char* path, Palette& palette) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    ReadPaletteBlock(file, 0, palette);
    std::fclose(file);
    return true;
}
