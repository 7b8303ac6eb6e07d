// The PNG writer of the converter: paletted kinds as an 8-bit indexed PNG that carries the whole
// 256-entry palette, the 16-bit kind as 8-bit RGB. The file appears whole or not at all, as the
// TGA file does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output/atomic_file.h"
#include "til/progress.h"
#include "til/status.h"
#include "til/til_image.h"

struct PngOptions {
    // Row-record pictures only: the cells that no row covers become fully transparent. When no
    // covered cell uses palette index 0, the PNG stays indexed and entry 0 is marked transparent;
    // otherwise it is written as RGBA. A picture whose rows cover every cell is written as without
    // the option. Other kinds are written as without it.
    bool transparent = false;
    // Text chunks written before the pixels, keyword and text (tEXt; iTXt for text that is not
    // ASCII): how the picture was exported, which the import reads back (til/export_record.h).
    std::vector<std::pair<std::string, std::string>> text;
};

// Writes the picture of `image` to `path`. On failure the status says why, and no file is left
// behind (an older file at `path` is untouched).
// A picture of width or height 0 cannot be written: PNG has no empty image ("empty picture").
// `progress`, when given, gets the messages of a long operation (range 0..imgY, position 0, then
// y + 1 before row y). `output`: how the file is made (whether the data is on the disk before the
// file takes its name, whether an existing file is replaced or written into).
Status WritePng(const char* path, const TilImage& image, Progress* progress = nullptr,
                OutputOptions output = {});
Status WritePng(const char* path, const TilImage& image, const PngOptions& options,
                Progress* progress = nullptr, OutputOptions output = {});

// An 8-bit RGB picture handed over one row at a time, top row first.
class RgbRows {
  public:
    virtual ~RgbRows() = default;
    virtual std::uint32_t Width() const = 0;
    virtual std::uint32_t Height() const = 0;
    // Red, green and blue (and alpha, when HasAlpha) of the Width() pixels of row y. Called once
    // for each y, in order; the bytes stay valid until the next call. Must not throw.
    virtual const std::uint8_t* Row(std::uint32_t y) = 0;
    virtual bool HasAlpha() const { return false; }
};

// Writes `rows` as an 8-bit RGB (or RGBA) PNG, whole or not at all, as WritePng does.
Status WriteRgbPng(const char* path, RgbRows& rows, OutputOptions output = {});
