// The viewer's own texts: the message boxes' texts and captions, the file dialogs' filters and the
// About box's title. They are the original program's, kept verbatim on purpose, typos, odd
// capitals and backticks included ("Can`t opeb SPL file!"): users, their guides and the tests
// know them word for word. Each is defined once and nowhere else: here, or, for the texts the
// layers below the viewer report too, in til/texts.h, which this table names; do not correct them.
#pragma once

#include "til/texts.h"

namespace viewer_text {

// Starting the display.
constexpr char kDisplayInitCaption[] = "DDraw Init Error!!!";
constexpr char kDisplayCreateFailed[] = "Can`t creating DDraw7!";
constexpr char kMainSurfacesFailed[] = "Can`t creating main surfaces!!!";

// Opening and decoding a picture.
using til_text::kTilOpenFailed;
constexpr char kTilOpenCaption[] = "Open file Error!";
using til_text::kTilSurfaceFailed;
constexpr char kTilSurfaceCaption[] = "Open file Error!!!";
using til_text::kDataBufferFailed;
constexpr char kDataBufferCaption[] = "Open File Error!";

// Palette files.
using til_text::kPaletteOpenFailed;
constexpr char kPaletteOpenCaption[] = "PAll open Error!";

// Saving the TGA file.
constexpr char kWriterCaption[] = "Error Write TGA File!";
constexpr char kOutputCreateFailed[] = "Can`t create output file !!!";
constexpr char kWriteFailed[] = "Write file FAILED!!!";
constexpr char kWriteFailedCaption[] = "Write File Error!!!";

// The file dialogs' filters.
constexpr char kTilFilter[] = "Quorvex til files (*.til)|*.til|All files(*.*)|*.*||";
constexpr char kOpenPaletteFilter[] = "Quorvex spl files (*.spl)|*.spl|All files(*.*)|*.*||";
constexpr char kSetPaletteFilter[] = "Quorvex spl files (*.spl)|*.spl|Pall files(pal.*)|pal.*||";

// The About box and the Info report.
constexpr char kAboutTitle[] = "Quorvex  Til file Viewer Version 1.0\nbetta.";
constexpr char kInfoCaption[] = "Debug Information!!!";

}  // namespace viewer_text
