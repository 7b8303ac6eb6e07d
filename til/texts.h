// The viewer's texts that the layers below it report too: the codec's decode failures, tilconv's
// open and palette failures, the TGA writer's and the web module's memory failure. They are the
// original program's, kept verbatim on purpose, typos, odd capitals and backticks included ("Can`t
// opeb SPL file!"): users, their guides and the tests know them word for word. Each is defined
// here once and nowhere else (the viewer's table, viewer/viewer_texts.h, names these); do not
// correct them.
#pragma once

namespace til_text {

constexpr char kTilOpenFailed[] = "Can`t open til file!";
constexpr char kTilSurfaceFailed[] = "Can`t creating til surface!";
constexpr char kDataBufferFailed[] = "Can`t creating data buffer!!!";
constexpr char kPaletteOpenFailed[] = "Can`t opeb SPL file!";

}  // namespace til_text
