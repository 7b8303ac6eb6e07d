// The Save command's default file name.
#pragma once

#include "til/fixed_text.h"

// Turns the title of the .til file into the offered output name, in place: the last three
// characters give way to "tga" (knight.til gives knight.tga, abcd gives atga, abc gives tga, and a
// name that already ends in "tga" stays as it is). A title of one or two characters gains ".tga"
// (ab gives ab.tga); an empty title gives "tga".
void DeriveSaveName(FixedText<256>& title);
