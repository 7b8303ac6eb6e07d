#include "cli/import_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "export/palette_file_copy.h"
#include "export/picture_source.h"
#include "import/original_target.h"
#include "import/picture.h"
#include "import/placement_check.h"
#include "import/til_template.h"
#include "output/atomic_file.h"
#include "til/decoders.h"
#include "til/file_io.h"
#include "til/folder_files.h"
#include "til/palette.h"
#include "til/til_header.h"

namespace fs = std::filesystem;

namespace {

// The template file, opened first for its header alone: its size is compared with the size the
// picture's header announces, and its palette number found, before either is read further.
struct Original {
    std::FILE* file = nullptr;
    std::int64_t length = 0;
    TilHeaderFacts facts;
    TilTemplate tmpl;

    Original() = default;
    Original(const Original&) = delete;
    Original& operator=(const Original&) = delete;
    ~Original() {
        if (file != nullptr) std::fclose(file);
    }
};

Status OpenOriginal(const std::string& path, Original& original) {
    if (Status opened = OpenRegularFile(path.c_str(), &original.file, &original.length); !opened) {
        return Status::Failure("cannot open its original " + path + ": " + opened.reason(),
                               opened.code());
    }
    std::array<std::uint8_t, kTilHeaderBytes> head{};
    ReadAt(original.file, 0, head.data(), head.size());
    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(head);
    if (!facts) {
        return Status::Failure("original " + path + ": " + NotATemplate(original.file),
                               StatusCode::Refused);
    }
    original.facts = *facts;
    return Status::Ok();
}

// The template's head, read once the picture's own size is known, and `target` made the
// original's; the body (its cells or rows) waits until every row of the picture is in.
Status ReadOriginalHead(const std::string& path, PictureSize picture, Original& original,
                        ImportTarget* target) {
    TemplateRead read = ReadTemplateHead(original.file, picture);
    if (!read) return Status::Failure("original " + path + ": " + read.reason(), read.code());
    original.tmpl = read.Take();
    TargetFromTemplate(original.tmpl, target);
    return Status::Ok();
}

Status ReadOriginalBody(const std::string& path, Original& original, RowAlign alignMode) {
    const Status read = ReadTemplateBody(original.file, original.length, alignMode, original.tmpl);
    std::fclose(original.file);
    original.file = nullptr;
    if (!read) return Status::Failure("original " + path + ": " + read.reason(), read.code());
    return Status::Ok();
}

// Whether the file at `path` holds exactly `bytes`.
bool FileHolds(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool same = FileLength(file) == static_cast<std::int64_t>(bytes.size());
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (std::size_t at = 0; same && at < bytes.size(); at += chunk.size()) {
        const std::size_t n = std::min(chunk.size(), bytes.size() - at);
        same = ReadAt(file, at, chunk.data(), n) == n &&
               std::memcmp(chunk.data(), bytes.data() + at, n) == 0;
    }
    std::fclose(file);
    return same;
}

// The same file under two names (the output would replace it).
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

std::string PaletteFailure(const std::string& path, const Status& why) {
    return "cannot open the palette file " + path + ": " + why.reason();
}

std::string Counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the user is told about a file that was (or would be) made: one line, or nothing.
std::string Notes(const ImportRequest& request, const ImportedTil& result, bool sameAsOriginal) {
    std::vector<std::string> parts;
    if (request.dryRun) {
        if (request.original) {
            parts.push_back(Counted(result.rowsChanged, "row changed", "rows changed"));
            parts.push_back(sameAsOriginal ? "equals the original byte for byte"
                                           : "differs from the original");
        } else {
            parts.push_back("would write " + request.OutputName());
        }
    }
    if (result.movedPixels > 0) {
        parts.push_back(Counted(result.movedPixels, "pixel", "pixels") +
                        " moved to the nearest palette colour");
    }
    if (result.filledCells > 0) {
        parts.push_back(Counted(result.filledCells, "gap cell", "gap cells") +
                        " between covered ones written as index 0");
    }
    if (result.partialAlpha > 0) {
        parts.push_back(
            Counted(result.partialAlpha, "partly transparent pixel", "partly transparent pixels") +
            " decided by --alpha-threshold");
    }
    if (parts.empty()) return {};
    std::string line = request.InputName() + ":";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? " " : "; ") + parts[i];
    return line + "\n";
}

// A sprite whose colours lie in a numbered palette file shows only with that file beside it: the
// original's file is copied next to the output, silently, when it is not there, and never over a
// different one. What the user is told (a file kept or not copied), one line, or nothing.
std::string CarryPaletteFile(const ImportRequest& request, const TilTemplate& tmpl) {
    const std::string name = PaletteFileName(tmpl.paletteNumber);
    const std::string from = InFolder(FolderOf(*request.original), name);
    const std::string to = InFolder(FolderOf(request.output), name);
    if (SameFile(from, to)) return {};
    std::vector<std::uint8_t> bytes;
    if (!ReadPaletteFileBytes(from, &bytes)) {
        return request.output + ": it takes its colours from " + name +
               ", which could not be "
               "copied beside it from " +
               from + "\n";
    }
    const PaletteCopyOutcome copied = CopyPaletteFile(bytes, to);
    switch (copied.what) {
        case PaletteCopy::Copied:  // the folder holds what the game needs, nothing to say
        case PaletteCopy::Present:
            return {};
        case PaletteCopy::Different:
            return request.output + ": it takes its colours from " + name + ", and " + to +
                   " differs from " + from + "; it was kept, so the sprite shows in its colours\n";
        case PaletteCopy::Failed:
            break;
    }
    return request.output + ": it takes its colours from " + name +
           ", which could not be "
           "copied to " +
           to + ": " + std::strerror(copied.error) + "\n";
}

}  // namespace

std::optional<std::string> OriginalInFolder(const std::string& likeDir, const std::string& relative,
                                            const std::string& input) {
    const fs::path folder = relative.empty() ? fs::path(likeDir) : fs::path(likeDir) / relative;
    const std::string stem = fs::path(input).stem().string();
    const std::string exact = (folder / (stem + ".til")).string();
    std::error_code error;
    if (fs::is_regular_file(exact, error)) return exact;
    // The extension in any other case: knight.TIL, knight.Til.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != stem.size() + 4 || name.compare(0, stem.size(), stem) != 0) continue;
        if (IsTilFileName(name)) return entry.path().string();
    }
    return std::nullopt;
}

// The memory an import of a picture of this many pixels takes at its peak: the indices (or 16-bit
// values) and four bits a pixel, the original's cells and coverage (or values), and the file made
// (with its rows as they are laid out).
constexpr std::uint64_t kImportBytesPerPixel = 8;

FileOutcome ImportFile(const ImportRequest& request, Progress& progress) {
    const BudgetHold memory(request.budget, kImportBytesPerPixel * AnnouncedPixels(request.input));
    Original original;
    ImportTarget target;
    target.alignMode = request.alignMode;
    if (request.original) {
        if (SameFile(request.output, *request.original)) {
            return FailedOutcome("the output " + request.output + " would replace its original");
        }
        if (Status opened = OpenOriginal(*request.original, original); !opened) {
            return FailedOutcome(opened.reason());
        }
        const TilHeaderFacts& facts = original.facts;
        // Sizes from the headers first: neither file is read further when they differ.
        const PictureSize tmplSize{static_cast<std::uint32_t>(facts.width),
                                   static_cast<std::uint32_t>(facts.height)};
        if (const std::optional<PictureSize> announced = AnnouncedSize(request.input);
            announced &&
            (announced->width != tmplSize.width || announced->height != tmplSize.height)) {
            return FailedOutcome(SizeMismatch(*announced, tmplSize));
        }
        if (!request.palette && facts.NeedsPaletteFile()) {
            const std::int32_t number = static_cast<std::int32_t>(facts.paletteReference);
            const std::string path = InFolder(FolderOf(*request.original), PaletteFileName(number));
            if (Status loaded = LoadPaletteFile(path.c_str(), target.palette); !loaded) {
                return FailedOutcome(PaletteFailure(path, loaded));
            }
        }
    } else {
        target.kind = request.kind;
        target.paletteNumber = request.paletteNumber;
    }
    if (request.palette) {
        // Colours are matched through -p; an original's file keeps its own palette.
        if (Status loaded = LoadPaletteFile(request.palette->c_str(), target.palette); !loaded) {
            return FailedOutcome(PaletteFailure(*request.palette, loaded));
        }
    }

    // The picture is read a row at a time into the import; its header decides the rest of the
    // target first.
    RowImport import(
        request.settings,
        [&](const Picture& head, ImportTarget& made) -> Status {
            if (request.original) {
                // A picture exported by tilconv says how its rows were placed: without -a, that is
                // the alignment it is compared in.
                if (!request.alignGiven && head.exportedAlignment) {
                    target.alignMode = *head.exportedAlignment;
                }
                // The colours of a sprite-spl original's palette file, or those of -p, are matched
                // instead of the block the file keeps.
                const Palette chosen = target.palette;
                if (Status templated = ReadOriginalHead(
                        *request.original, {head.width, head.height}, original, &target);
                    !templated) {
                    return templated;
                }
                if (target.kind == TilKind::RowsSplPalette || request.palette)
                    target.palette = chosen;
            }
            if (!request.original && !request.palette && target.kind != TilKind::Direct16) {
                if (!PictureOwnPalette(head, target.palette)) {
                    return Status::Failure("a " + std::string(KindName(request.kind)) +
                                           " file needs a palette: -p FILE.spl, or an indexed PNG");
                }
            }
            if (!request.original) target.writtenPalette = target.palette;
            StartProgress(&progress, head.height);
            made = target;
            return Status::Ok();
        },
        [](const Picture& head, const PictureCells& cells, const ImportTarget& made) {
            return PlacementRefusal(head, cells, made);
        });
    if (Status read = ReadPictureRows(request.input, import); !read) {
        return FailedOutcome(read.reason());
    }
    // The template takes memory for the picture's cells, never for what its header claims.
    if (request.original) {
        if (Status body = ReadOriginalBody(*request.original, original, target.alignMode); !body) {
            return FailedOutcome(body.reason());
        }
    }
    const ImportResult imported = import.Finish();
    if (!imported) return FailedOutcome(imported.reason());
    const ImportedTil& result = *imported;
    const std::uint32_t height = import.Head()->height;
    AdvanceProgress(&progress, height > 0 ? height - 1 : 0);

    FileOutcome outcome;
    if (request.dryRun) {
        const bool same = request.original && FileHolds(*request.original, result.bytes);
        outcome.ok = true;
        outcome.report = Notes(request, result, same);
        return outcome;
    }
    if (request.beforeWriting) {
        if (std::string refused = request.beforeWriting(); !refused.empty()) {
            return FailedOutcome(refused);
        }
    }
    AtomicFile file;
    if (!file.Create(request.output.c_str(), Durability::Later)) {
        return FailedOutcome("cannot create " + request.output + ": " + file.Reason());
    }
    if (!file.Write(result.bytes.data(), result.bytes.size()) || !file.Commit()) {
        return FailedOutcome("cannot write " + request.output + ": " + file.Reason());
    }
    outcome.ok = true;
    outcome.report = Notes(request, result, false);
    if (request.original && target.kind == TilKind::RowsSplPalette && !request.outputIsStream) {
        outcome.report += CarryPaletteFile(request, original.tmpl);
    }
    return outcome;
}
