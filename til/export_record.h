// How tilconv exported a picture, recorded in the text chunks of its PNG file so that the import
// can read it back: the alignment a row-record picture's rows were placed in (the words of -a:
// "left", "offset", "right", AlignName) and the name of the .til file it came from.
#pragma once

inline constexpr char kExportTextAlignment[] = "Quorvex alignment";
inline constexpr char kExportTextOriginal[] = "Quorvex original";
