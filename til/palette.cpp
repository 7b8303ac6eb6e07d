#include "til/palette.h"

#include "til/file_io.h"

void ReadPaletteBlock(std::FILE* file, std::uint64_t blockOffset, Palette& palette) {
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
