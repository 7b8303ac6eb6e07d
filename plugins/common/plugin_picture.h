// A .til picture decoded for a format plugin, and the rows the plugins hand to their toolkits.
//
// The file is read and decoded as the converter reads it: rows placed as the viewer places them at
// start (alignment "x"), the numbered palette file of a type-3 sub-0 file looked for beside the
// .til file. A plugin that knows no folder (it was given a stream) cannot look there: the picture
// then fails with a reason that names the palette file it needs, never with a guessed palette.
// Pictures of more pixels than the thumbnailer takes are refused from their header alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "plugins/common/til_signature.h"
#include "til/caps.h"
#include "til/pixel_sink.h"
#include "til/row_coverage.h"
#include "til/status.h"
#include "til/til_image.h"
#include "til/til_open.h"

// Refuses a picture the plugins do not decode, from its header facts: too many pixels, or no
// pixels at all (Refused, with the reason). Ok when the picture may be decoded.
Status RefusalFor(const TilHeaderFacts& facts);

// Why a stream longer than kPluginMaxStreamBytes is refused.
std::string StreamTooLong();

class PluginPicture {
  public:
    PluginPicture();
    ~PluginPicture();
    PluginPicture(const PluginPicture&) = delete;
    PluginPicture& operator=(const PluginPicture&) = delete;

    // Decodes the open `stream` (taken over and closed with the picture), whose folder is not
    // known. A failure, with the reason, when the picture cannot be had.
    Status Decode(std::FILE* stream);
    // Opens and decodes the file at `path`, its palette file looked for beside it (then, given
    // `palettes`, through that).
    Status DecodeFile(const std::string& path, PaletteLookup* palettes = nullptr);
    // Decodes a whole file held in memory: no folder is known.
    Status DecodeBytes(std::span<const std::uint8_t> bytes);
    // Decodes a whole file held in memory that was read from `folder`: its palette file is looked
    // for there, then through `palettes`.
    Status DecodeBytesFrom(std::span<const std::uint8_t> bytes, const std::string& folder,
                           PaletteLookup& palettes);

    std::uint32_t Width() const;
    std::uint32_t Height() const;
    // 16-bit colours (false) or palette indices (true).
    bool Paletted() const;
    // A row-record picture: cells that no row covers exist and are transparent.
    bool HasUncoveredCells() const;
    const Palette& Colours() const;
    // The stored pixels of row y: indices, or two bytes each (low byte first) for 16 bits.
    const std::uint8_t* StoredRow(std::uint32_t y) const;
    // The columns of row y that hold pixels of the picture; every column but in row-record files.
    CoveredSpan Covered(std::uint32_t y) const;
    // Red, green, blue and, with `alpha`, alpha (255 for a covered cell, 0 for one no row covers)
    // of row y: 3 or 4 bytes a pixel.
    void ColourRow(std::uint32_t y, std::uint8_t* out, bool alpha) const;

  private:
    // Decodes the file the image state has read the header of; its palette file is looked for in
    // `folder`, then through `palettes`.
    Status DecodeRead(const std::optional<std::string>& folder, PaletteLookup& palettes);

    // The image state and where its pixels lie, kept apart from the toolkits' headers.
    struct Decoded;
    std::unique_ptr<Decoded> decoded_;
};
