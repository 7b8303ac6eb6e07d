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

Status LoadPaletteFile(const char* path, Palette& palette) {
    std::FILE* file = nullptr;
    if (Status opened = OpenRegularFile(path, &file); !opened) return opened;
    ReadPaletteBlock(file, 0, palette);
    std::fclose(file);
    return Status::Ok();
}
