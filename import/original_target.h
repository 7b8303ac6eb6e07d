// A picture imported against its original .til file: the template read from the original, and the
// import's target made the original's. tilconv, the Python module, the GIMP plug-in and the web
// module read an original through this, each opening it its own way (a file by its name, bytes in
// memory) and naming the failures in its own words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "import/import_picture.h"
#include "import/picture.h"
#include "import/til_template.h"
#include "til/status.h"

// Makes `target` import against `tmpl`: the original's kind, its palette as the colours matched and
// as the block written, its palette number and its rows. `tmpl` must outlive the import. (The
// colours of a sprite-spl original lie in its numbered palette file: the caller loads them into
// `target->palette`.)
void TargetFromTemplate(const TilTemplate& tmpl, ImportTarget* target);

// Reads the original open as `file` (`length` bytes; it stays open) into `tmpl`, its rows placed in
// `target->alignMode` (with `picture`, one of another size is refused from its header: see
// ReadTilTemplate), then TargetFromTemplate. On a failure, the template reader's status, and
// neither `tmpl` nor `target` is touched.
Status ReadOriginalTarget(std::FILE* file, std::int64_t length, std::optional<PictureSize> picture,
                          TilTemplate* tmpl, ImportTarget* target);
