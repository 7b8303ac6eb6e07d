/*
 * Reads a .til template from an open file and points an import target at it, so the picture is
 * matched against the template's kind and palette and the same palette is written back.
 */
#include "import/original_target.h"

#include <utility>

// The target keeps a pointer to `tmpl`, which must outlive the import.
void TargetFromTemplate(const TilTemplate& tmpl, ImportTarget* target) {
    target->tmpl = &tmpl;
    target->kind = tmpl.kind;
    target->palette = tmpl.palette;
    target->writtenPalette = tmpl.palette;
    target->paletteNumber = tmpl.paletteNumber;
}

Status ReadOriginalTarget(std::FILE* file, std::int64_t length, std::optional<PictureSize> picture,
                          TilTemplate* tmpl, ImportTarget* target) {
    // The caller must set `target->alignMode` first, since it decides how the template's rows are
    // placed.
    TemplateRead read = ReadTilTemplate(file, length, target->alignMode, picture);
    // On failure, `tmpl` and `target` are left untouched.
    if (!read) return std::move(read).status();
    *tmpl = read.Take();
    TargetFromTemplate(*tmpl, target);
    return Status::Ok();
}
