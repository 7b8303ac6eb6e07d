// Every cap on what a file may make the programs allocate or write, in one place. A hostile header
// meets one of these before any memory is taken for what it announces; each says who holds to it.
#pragma once

#include <cstdint>

// Pictures of more pixels than this are refused by the sinks of the codec, as a display refuses a
// surface it has no memory for; a hostile header cannot make a sink allocate without bound. The
// viewer and tilconv decode up to it.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;

// The software display's surfaces: one larger than this is refused, as a surface the device has
// no memory for. The same figure as the sinks', so every picture that decodes has its surface.
constexpr std::uint64_t kMaxSurfacePixels = kMaxPicturePixels;

// The smaller cap of the programs that read files nobody chose to open, often every file of a
// folder: the thumbnailer, the format plugins and the Python module. 2^26 pixels (8192 x 8192):
// far beyond any game picture, and a decode of at most a few hundred megabytes.
constexpr std::uint64_t kThumbnailMaxPixels = std::uint64_t{1} << 26;

// The format plugins (GdkPixbuf, Qt, GIMP, Pillow through the Python module): the thumbnailer's
// cap, as they run inside other people's programs, often on every file of a folder.
constexpr std::uint64_t kPluginMaxPixels = kThumbnailMaxPixels;

// The Python module: the thumbnailer's cap, for the same reason. A script that opens every file of
// a folder must not be stopped by one hostile header.
constexpr std::uint64_t kScriptMaxPixels = kThumbnailMaxPixels;

// The web module: the format plugins' cap. A page that opens every file of a folder must not be
// stopped by one hostile header, so a larger picture is refused from its header before anything
// is allocated for it.
constexpr std::uint64_t kWebMaxPixels = kThumbnailMaxPixels;

// The longest stream held in memory until it is whole (a row record may lie anywhere in the file):
// the plugins' streams, the web module's files and tilconv's standard input. A 16-bit picture at
// the plugins' pixel cap takes half of it.
constexpr std::uint64_t kMaxStreamBytes = std::uint64_t{1} << 28;
constexpr std::uint64_t kPluginMaxStreamBytes = kMaxStreamBytes;
constexpr std::uint64_t kWebMaxFileBytes = kMaxStreamBytes;
constexpr std::uint64_t kMaxStandardInputBytes = kMaxStreamBytes;

// The largest buffer the image state asks for (the viewer's, tilconv's and the plugins' decodes):
// 2 x 65535 x 65535 bytes fits, nothing larger is ever requested. A request above this refuses, as
// an allocation the machine cannot give.
constexpr std::uint64_t kMaxBufferBytes = std::uint64_t{2} * 65535 * 65535 + 16;

// The largest file an encoder writes (tilconv -f til, the Python module, the GIMP plug-in, the web
// module): every offset of the format is a 32-bit value, and a file this large is no game's
// sprite. Larger ones are refused.
constexpr std::uint64_t kMaxEncodedBytes = std::uint64_t{1} << 30;

// The largest picture the import reads (PNG, TGA, or pixels a script or plug-in hands over): the
// same cap as the display's surfaces, and no side longer than a .til file can hold. Anything
// larger is refused from its header, before any pixel memory is taken.
constexpr std::uint64_t kMaxImportPixels = kMaxSurfacePixels;
constexpr std::uint32_t kMaxImportSide = 65535;

// The longest palette file the palette conversions read (a GIMP palette, a JASC-PAL file, an Adobe
// colour table, a PNG whose palette is taken, or the palette file whose skipped bytes are kept):
// 256 entries with long names fit many times over. Longer ones are refused before they are read.
constexpr std::uint64_t kMaxPaletteFileBytes = std::uint64_t{1} << 20;

// The largest original an image in the GIMP plug-in carries with it (in a parasite kept in XCF
// files), so that it exports as that file when the file itself has moved or changed: a paletted
// picture of 4096 x 4096 pixels. A larger original keeps only its path, and its export reads it
// from there.
constexpr std::uint64_t kMaxCarriedOriginalBytes = std::uint64_t{16} << 20;
