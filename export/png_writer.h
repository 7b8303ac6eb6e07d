// The PNG writer of the converter: paletted kinds as an 8-bit indexed PNG that carries the whole
// 256-entry palette, the 16-bit kind as 8-bit RGB. The file appears whole or not at all, as the
// TGA file does.
#pragma once

#include <string>

#include "export/atomic_file.h"
#include "platform/window/window_platform.h"
#include "til/til_image.h"

// Writes the picture of `image` to `path`. 1 when the file was written; 0 on failure, with the
// reason in `error` (when given) and no file left behind (an older file at `path` is untouched).
// A picture of width or height 0 cannot be written: PNG has no empty image ("empty picture").
// `progress`, when given, gets the messages of a long operation (range 0..imgY, position 0, then
// y + 1 before row y). `durability`: whether the data is on the disk before the file takes its
// name.
int WritePng(const char* path, const TilImage& image, std::string* error,
             win::ProgressTarget* progress = nullptr, Durability durability = Durability::OnDisk);
