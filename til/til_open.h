// Open: a .til file read into the image state (the file, its size, the header, the kind) and
// decoded. The viewer, the converter, the thumbnailer, the format
// plugins and the fuzzers all open files through these routines; they differ only in how the
// palette file of a type-3 sub-0 file is found (PaletteLookup), where the pixels go (PixelSink)
// and who watches the progress.
#pragma once

#include <cstdio>
#include <string>

#include "til/decoders.h"
#include "til/file_io.h"
#include "til/pixel_sink.h"
#include "til/progress.h"
#include "til/status.h"
#include "til/til_image.h"

// Opens `path` into `image` and reads the header and the kind: `tilFile`, `fileSize`, `type`,
// `imgY`, `imgX`, and `sub` for a kind with a decoder (other kinds keep the `sub` they had). Only
// regular files are opened, and opening never waits (see OpenRegularFile). Reads a few bytes: this
// is the cheap way to learn a file's size and kind.
Status ReadTilFile(TilImage& image, const std::string& path);

// As ReadTilFile, from a stream that is already open for reading (a file, or bytes in memory);
// `image` takes it over and closes it.
Status ReadTilStream(TilImage& image, std::FILE* stream);

// Whether ReadTilFile found a kind with a decoder (type 1 or 3).
bool HasDecoder(const TilImage& image);

// The numbered palette file of a type-3 sub-0 file ("%d.spl", see PaletteFileName) in `folder`.
std::string NumberedPaletteFile(const TilImage& image, const std::string& folder);

// How the palette file of a type-3 sub-0 file is found. Open first tries the numbered palette
// file beside the .til file ("%d.spl", see PaletteFileName); only when that cannot be read is the
// lookup asked for another.
class PaletteLookup {
  public:
    virtual ~PaletteLookup() = default;
    // The numbered palette file `path` (named `name`) is about to be read.
    virtual void Trying(const std::string& /*path*/, const std::string& /*name*/) {}
    // The numbered palette file could not be read (`why`). Loads another palette into
    // `image.palette` and returns Ok, or returns the failure: then nothing is decoded.
    virtual Status Otherwise(TilImage& image, const Status& why) = 0;
};

// A lookup that takes the numbered palette file beside the .til file or gives up, with the reason
// "cannot open its palette file PATH: WHY".
class BesidePaletteLookup final : public PaletteLookup {
  public:
    void Trying(const std::string& path, const std::string&) override { path_ = path; }
    Status Otherwise(TilImage& image, const Status& why) override;

  private:
    std::string path_;
};

// The second half of Open, for a file ReadTilFile (or ReadTilStream) has read: finds the palette
// file of a type-3 sub-0 file in `folder` (then through `palettes`), and runs the matching decoder
// in `image.alignMode`. Ok when the picture is decoded, else a failure whose code says how far it
// came:
// - NothingToDecode: no open file ("no open file") or a kind without a decoder ("unsupported type
//   N"); nothing was decoded.
// - NoPalette: the palette file could not be found (the lookup's reason); nothing was decoded.
// - any other code: the decoder ran and failed (DecodeTil's failure, SinkRefused or NoMemory).
Status DecodeOpenTil(TilImage& image, const std::string& folder, PaletteLookup& palettes,
                     PixelSink& sink, Progress& progress);
