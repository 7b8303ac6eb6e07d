#include "support/til_builder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

Palette DistinctPalette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[4 * i] = static_cast<std::uint8_t>(i);
        p[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
        p[4 * i + 2] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
        p[4 * i + 3] = 0xA5;
    }
    return p;
}

Palette UniformPalette(Rgb colour) {
    Palette p{};
    for (int i = 0; i < 256; ++i) SetEntry(p, i, colour);
    return p;
}

void SetEntry(Palette& palette, int index, Rgb colour, std::uint8_t fourth) {
    palette[4 * index] = colour.r;
    palette[4 * index + 1] = colour.g;
    palette[4 * index + 2] = colour.b;
    palette[4 * index + 3] = fourth;
}

std::vector<std::uint8_t> PaletteFileOfLength(const Palette& palette, std::size_t length) {
    std::vector<std::uint8_t> bytes = PaletteFileBytes(palette);
    bytes.resize(length, 0x77);
    return bytes;
}

bool WritePaletteFile(const std::string& path, const Palette& palette, std::size_t length) {
    return WriteFileBytes(path, PaletteFileOfLength(palette, length));
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Path(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
}

std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::string full = Path(name);
    if (!WriteFileBytes(full, bytes)) throw std::runtime_error("cannot write " + full);
    return full;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    unsigned char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}
