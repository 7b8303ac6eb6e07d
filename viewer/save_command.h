// The Save command: its default file name, and the TGA writer with the main window's messages.
#pragma once

#include "display/display_state.h"
#include "output/atomic_file.h"
#include "til/file_report.h"
#include "til/progress.h"
#include "til/til_image.h"

// Turns the title of the .til file into the offered output name, in place: the last three
// characters give way to "tga" (knight.til gives knight.tga, abcd gives atga, abc gives tga, and a
// name that already ends in "tga" stays as it is). A title of one or two characters gains ".tga"
// (ab gives ab.tga); an empty title gives "tga".
void DeriveSaveName(TitleText& title);

// The Save command's writer: WriteTgaFile with the messages of the main window for a file that
// cannot be created and a buffer that cannot be had. 1 when the file was written, 0 on failure.
// `output` is the Save command's own (the data on the disk before the file takes its name) unless
// a test makes a step fail.
int WriteTga(const char* path, const TilImage& image, DisplayState& display, Progress& progress,
             OutputOptions output = {});
