#include "import/original_target.h"

#include <utility>

void TargetFromTemplate(const TilTemplate& tmpl, ImportTarget* target) {
    target->tmpl = &tmpl;
    target->kind = tmpl.kind;
    target->palette = tmpl.palette;
    target->writtenPalette = tmpl.palette;
    target->paletteNumber = tmpl.paletteNumber;
}

std::string ReadOriginalTarget(std::FILE* file, std::int64_t length,
                               std::optional<PictureSize> picture, TilTemplate* tmpl,
                               ImportTarget* target) {
    TemplateRead read = ReadTilTemplate(file, length, target->alignMode, picture);
    if (!read.ok()) return std::move(read.error);
    *tmpl = std::move(read.tmpl);
    TargetFromTemplate(*tmpl, target);
    return {};
}
