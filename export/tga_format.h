// The TGA format the writers give: an uncompressed 24-bit true-colour picture, an 18-byte header
// and the pixel block (blue, green, red; the top row first; no padding), nothing else. The bytes
// only; writing them to a file is the TGA writer's (tga_writer.h), and the WebAssembly module
// makes them in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kTgaHeaderBytes = 18;

// The header for a picture of `width` x `height` (each kept to its low 16 bits).
std::array<std::uint8_t, kTgaHeaderBytes> TgaHeader(std::uint32_t width, std::uint32_t height);

// Why a TGA's pixels could not be gathered: no memory for them (the viewer's words, then what).
std::string TgaPixelsNoMemory();
