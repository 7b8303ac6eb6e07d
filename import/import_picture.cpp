#include "import/import_picture.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <unordered_map>

#include "til/decoders.h"
#include "til/encoders.h"
#include "til/til_header.h"

namespace {

constexpr std::uint32_t Key(Rgb c) {
    return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

// "(a, b, ...)"; built by appending, which GCC's -O3 reads without a false -Wrestrict.
std::string Tuple(std::initializer_list<std::uint64_t> values) {
    std::string text = "(";
    for (std::uint64_t v : values) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(v);
    }
    text += ")";
    return text;
}

std::string Position(std::uint64_t cell, std::uint32_t width) {
    return Tuple({cell % width, cell / width});
}

std::string ColourText(Rgb c) { return Tuple({c.r, c.g, c.b}); }

// Colours of the picture that are not in the palette, in the order they are first met.
class OffColours {
  public:
    void Add(Rgb colour, std::uint64_t cell) {
        ++pixels_;
        auto [found, fresh] = slots_.try_emplace(Key(colour), colours_.size());
        if (fresh) colours_.push_back({colour, cell});
    }
    bool empty() const { return pixels_ == 0; }
    // "3 colours in 17 pixels are not in the palette: ..." with the first few of them.
    std::string Report(const Palette& palette, std::uint32_t width) const;

  private:
    struct First {
        Rgb colour;
        std::uint64_t cell;
    };
    std::uint64_t pixels_ = 0;
    std::vector<First> colours_;
    std::unordered_map<std::uint32_t, std::size_t> slots_;
};

// The palette entry nearest to a colour; the lowest index among equals.
int NearestEntry(const Palette& palette, Rgb colour, int* distance) {
    int best = 0;
    int bestDistance = ColourDistance(PaletteColour(palette, 0), colour);
    for (int i = 1; i < 256 && bestDistance > 0; ++i) {
        const int d = ColourDistance(PaletteColour(palette, static_cast<std::uint8_t>(i)), colour);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    *distance = bestDistance;
    return best;
}

constexpr std::size_t kColoursReported = 3;

std::string OffColours::Report(const Palette& palette, std::uint32_t width) const {
    std::string text = std::to_string(colours_.size()) +
                       (colours_.size() == 1 ? " colour" : " colours") + " in " +
                       std::to_string(pixels_) + (pixels_ == 1 ? " pixel" : " pixels") +
                       (colours_.size() == 1 ? " is" : " are") + " not in the palette";
    for (std::size_t i = 0; i < colours_.size() && i < kColoursReported; ++i) {
        int distance = 0;
        const int entry = NearestEntry(palette, colours_[i].colour, &distance);
        text += i == 0 ? ": " : "; ";
        text += ColourText(colours_[i].colour) + " at " + Position(colours_[i].cell, width) +
                ", nearest entry " + std::to_string(entry) + " " +
                ColourText(PaletteColour(palette, static_cast<std::uint8_t>(entry))) +
                " at squared distance " + std::to_string(distance);
    }
    if (colours_.size() > kColoursReported) text += "; ...";
    return text + " (--nearest maps each to its nearest entry)";
}

// Colour -> palette index: the template's index when it has that colour, else the lowest index
// with it, else (with --nearest) the nearest entry.
class ColourMatcher {
  public:
    ColourMatcher(const Palette& palette, bool nearest) : palette_(palette), nearest_(nearest) {
        for (int i = 255; i >= 0; --i) {
            first_[Key(PaletteColour(palette, static_cast<std::uint8_t>(i)))] =
                static_cast<std::uint8_t>(i);
        }
    }
    // False when the colour is not in the palette and --nearest was not given.
    bool Match(Rgb colour, int templateIndex, std::uint8_t* index, bool* moved) {
        *moved = false;
        if (templateIndex >= 0 &&
            PaletteColour(palette_, static_cast<std::uint8_t>(templateIndex)) == colour) {
            *index = static_cast<std::uint8_t>(templateIndex);
            return true;
        }
        const std::uint32_t key = Key(colour);
        if (key == lastKey_ && lastIndex_ >= 0) {
            *index = static_cast<std::uint8_t>(lastIndex_);
            *moved = lastMoved_;
            return true;
        }
        auto found = first_.find(key);
        if (found != first_.end()) {
            Remember(key, found->second, false);
            *index = found->second;
            return true;
        }
        if (!nearest_) return false;
        int distance = 0;
        const int entry = NearestEntry(palette_, colour, &distance);
        Remember(key, entry, true);
        *index = static_cast<std::uint8_t>(entry);
        *moved = true;
        return true;
    }

  private:
    void Remember(std::uint32_t key, int index, bool moved) {
        lastKey_ = key;
        lastIndex_ = index;
        lastMoved_ = moved;
    }
    const Palette& palette_;
    bool nearest_;
    std::unordered_map<std::uint32_t, std::uint8_t> first_;
    std::uint32_t lastKey_ = 0;
    int lastIndex_ = -1;
    bool lastMoved_ = false;
};

// An indexed picture whose palette equals the target's, entry for entry, keeps its indices.
bool PaletteEqualsTarget(const Picture& picture, const Palette& palette) {
    if (!picture.indexed) return false;
    for (std::size_t i = 0; i < picture.paletteColours.size(); ++i) {
        if (!(picture.paletteColours[i] == PaletteColour(palette, static_cast<std::uint8_t>(i)))) {
            return false;
        }
    }
    return true;
}

std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The work of one import, in the order it is done.
class Importer {
  public:
    Importer(const Picture& picture, const ImportTarget& target, const ImportSettings& settings)
        : picture_(picture), target_(target), settings_(settings), tmpl_(target.tmpl) {}

    ImportResult Run();

  private:
    Status CheckSize();
    Status DecideCoverage();
    Status MapColours();
    Status BuildRows(TilRowLayout& layout);
    void CountChangedFlatRows();
    TilEncoding Encode();
    static Status Fail(std::string why) {
        return Status::Failure(std::move(why), StatusCode::Refused);
    }

    const Picture& picture_;
    const ImportTarget& target_;
    const ImportSettings& settings_;
    const TilTemplate* tmpl_;
    ImportedTil result_;
    std::vector<std::uint8_t> covered_;    // type 3: 1 where the picture covers the cell
    std::vector<std::uint8_t> indices_;    // paletted kinds: the index of each covered cell
    std::vector<std::uint16_t> pixels16_;  // Direct16
};

Status Importer::CheckSize() {
    if (picture_.width > kMaxImportSide || picture_.height > kMaxImportSide) {
        return Fail("the picture is " + std::to_string(picture_.width) + " x " +
                    std::to_string(picture_.height) + ", larger than a .til file can hold");
    }
    if (tmpl_ != nullptr && (picture_.width != tmpl_->imgX || picture_.height != tmpl_->imgY)) {
        return Fail(SizeMismatch({picture_.width, picture_.height}, {tmpl_->imgX, tmpl_->imgY}));
    }
    return Status::Ok();
}

// Which cells are covered: by alpha when the picture has any transparency; otherwise a cell is
// covered when the template covered it or when it no longer shows what an uncovered cell shows
// (index 0 of a palette equal to the target's, else entry 0's colour).
Status Importer::DecideCoverage() {
    const std::uint64_t cells = picture_.PixelCount();
    bool anyTransparent = false;
    std::uint64_t partial = 0;
    std::uint64_t firstPartial = 0;
    for (std::uint64_t i = 0; i < cells; ++i) {
        const std::uint8_t a = picture_.AlphaAt(i);
        if (a != 255) anyTransparent = true;
        if (a != 0 && a != 255 && partial++ == 0) firstPartial = i;
    }
    if (partial > 0 && !settings_.alphaThreshold) {
        return Fail(Plural(partial, "pixel is", "pixels are") +
                    " partly transparent (alpha 1 to 254), the first at " +
                    Position(firstPartial, picture_.width) + " with alpha " +
                    std::to_string(picture_.AlphaAt(firstPartial)) +
                    "; --alpha-threshold N says which count as covered");
    }
    result_.partialAlpha = partial;
    const int threshold = settings_.alphaThreshold.value_or(255);
    auto opaque = [&](std::uint64_t i) { return picture_.AlphaAt(i) >= threshold; };
    if (!HasRows(target_.kind)) {
        std::uint64_t transparent = 0;
        std::uint64_t first = 0;
        for (std::uint64_t i = 0; i < cells && anyTransparent; ++i) {
            if (opaque(i)) continue;
            if (transparent++ == 0) first = i;
        }
        if (transparent > 0) {
            return Fail(Plural(transparent, "pixel is", "pixels are") +
                        " transparent, the first at " + Position(first, picture_.width) +
                        ", and a picture of type 1 has no transparency");
        }
        return Status::Ok();
    }
    covered_.assign(cells, 0);
    if (anyTransparent) {
        for (std::uint64_t i = 0; i < cells; ++i) covered_[i] = opaque(i) ? 1 : 0;
        return Status::Ok();
    }
    const bool keepIndices = PaletteEqualsTarget(picture_, target_.palette);
    const Rgb uncovered = PaletteColour(target_.palette, 0);
    for (std::uint64_t i = 0; i < cells; ++i) {
        const bool looksUncovered =
            keepIndices ? picture_.indices[i] == 0 : picture_.ColourAt(i) == uncovered;
        covered_[i] = (!looksUncovered || (tmpl_ != nullptr && tmpl_->covered[i] != 0)) ? 1 : 0;
    }
    return Status::Ok();
}

Status Importer::MapColours() {
    const std::uint64_t cells = picture_.PixelCount();
    if (target_.kind == TilKind::Direct16) {
        pixels16_.resize(cells);
        for (std::uint64_t i = 0; i < cells; ++i) pixels16_[i] = Rgb565(picture_.ColourAt(i));
        return Status::Ok();
    }
    indices_.assign(cells, 0);
    const bool rows = HasRows(target_.kind);
    if (PaletteEqualsTarget(picture_, target_.palette)) {
        for (std::uint64_t i = 0; i < cells; ++i) {
            if (!rows || covered_[i] != 0) indices_[i] = picture_.indices[i];
        }
        return Status::Ok();
    }
    ColourMatcher matcher(target_.palette, settings_.nearest);
    OffColours off;
    for (std::uint64_t i = 0; i < cells; ++i) {
        if (rows && covered_[i] == 0) continue;
        int templateIndex = -1;
        if (tmpl_ != nullptr && (!rows || tmpl_->covered[i] != 0)) templateIndex = tmpl_->cells[i];
        bool moved = false;
        const Rgb colour = picture_.ColourAt(i);
        if (!matcher.Match(colour, templateIndex, &indices_[i], &moved)) {
            off.Add(colour, i);
        } else if (moved) {
            ++result_.movedPixels;
        }
    }
    if (!off.empty()) return Fail(off.Report(target_.palette, picture_.width));
    return Status::Ok();
}

Status Importer::BuildRows(TilRowLayout& layout) {
    const std::uint32_t width = picture_.width;
    std::vector<std::uint8_t>& records = layout.records;
    layout.offsets.assign(picture_.height, 0);
    auto room = [&](std::uint64_t more) {
        if (records.size() + more <= kMaxEncodedBytes) return Status::Ok();
        return Fail("the file would be larger than " + std::to_string(kMaxEncodedBytes >> 20) +
                    " MiB");
    };
    auto putHead = [&](std::uint16_t startFromRight, std::uint16_t storedCount) {
        records.push_back(static_cast<std::uint8_t>(startFromRight & 0xFF));
        records.push_back(static_cast<std::uint8_t>(startFromRight >> 8));
        records.push_back(static_cast<std::uint8_t>(storedCount & 0xFF));
        records.push_back(static_cast<std::uint8_t>(storedCount >> 8));
    };
    // Rows kept as they were point into the template's stretches, each written once where its
    // first kept row needs it: rows that share a record share it here too, and the stretches of a
    // template whose rows do not overlap are its records, in row order.
    std::vector<std::optional<std::uint64_t>> stretchAt(tmpl_ != nullptr ? tmpl_->stretches.size()
                                                                         : 0);
    for (std::uint32_t y = 0; y < picture_.height; ++y) {
        const std::uint64_t base = std::uint64_t{y} * width;
        if (tmpl_ != nullptr) {
            bool same = true;
            for (std::uint32_t x = 0; x < width && same; ++x) {
                const std::uint64_t i = base + x;
                same = covered_[i] == tmpl_->covered[i] &&
                       (covered_[i] == 0 || indices_[i] == tmpl_->cells[i]);
            }
            const TemplateRow& kept = tmpl_->rows[y];
            if (same && kept.stretch) {
                std::optional<std::uint64_t>& at = stretchAt[*kept.stretch];
                if (!at) {
                    const TemplateStretch& stretch = tmpl_->stretches[*kept.stretch];
                    if (Status fits = room(stretch.length); !fits) return fits;
                    at = records.size();
                    const auto from =
                        tmpl_->recordBytes.begin() + static_cast<std::ptrdiff_t>(stretch.at);
                    records.insert(records.end(), from,
                                   from + static_cast<std::ptrdiff_t>(stretch.held));
                    records.resize(records.size() + (stretch.length - stretch.held), 0);
                }
                layout.offsets[y] = static_cast<std::uint32_t>(*at + kept.inStretch);
                continue;
            }
            if (same) {
                // A record past the end of the original reads as an empty row, written so.
                if (Status fits = room(kRowRecordHeadBytes); !fits) return fits;
                layout.offsets[y] = static_cast<std::uint32_t>(records.size());
                putHead(0, 0);
                continue;
            }
            ++result_.rowsChanged;
        }
        const std::uint16_t anchor =
            tmpl_ != nullptr ? static_cast<std::uint16_t>(tmpl_->rows[y].storedCount & kAnchorFlag)
                             : 0;
        std::int64_t first = -1, last = -1;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (covered_[base + x] == 0) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (Status fits = room(kRowRecordHeadBytes); !fits) return fits;
        layout.offsets[y] = static_cast<std::uint32_t>(records.size());
        if (first < 0) {  // an empty row
            putHead(0, anchor);
            continue;
        }
        const std::int64_t count = last - first + 1;
        if (count > static_cast<std::int64_t>(~kAnchorFlag & 0xFFFF)) {
            return Fail("row " + std::to_string(y) + " would hold " + std::to_string(count) +
                        " pixels; a row record holds at most 32767");
        }
        auto startFromRight = static_cast<std::uint16_t>(width - first);
        if (tmpl_ != nullptr) {
            // A row that covers the very cells its original covered keeps the original's place,
            // in every alignment: only a row whose covered length changed is placed anew.
            const TemplateRow& original = tmpl_->rows[y];
            const std::int64_t start = RowStart(target_.alignMode, static_cast<std::int32_t>(width),
                                                original.startFromRight, original.storedCount);
            if (first == start && count == tmpl_->RecordLength(y)) {
                startFromRight = original.startFromRight;
            } else if (anchor == 0 && target_.alignMode == RowAlign::Left && first != 0) {
                return Fail("row " + std::to_string(y) + " starts at column " +
                            std::to_string(first) +
                            ", but with -a left every changed row starts at column 0");
            } else if (anchor == 0 && target_.alignMode == RowAlign::Right && last != width - 1) {
                return Fail("row " + std::to_string(y) + " ends at column " + std::to_string(last) +
                            ", but with -a right every changed row ends " +
                            "at the right edge (column " + std::to_string(width - 1) + ")");
            }
        }
        if (Status fits = room(kRowRecordHeadBytes + static_cast<std::uint64_t>(count)); !fits) {
            return fits;
        }
        putHead(startFromRight, static_cast<std::uint16_t>(anchor | count));
        records.insert(records.end(), indices_.begin() + static_cast<std::ptrdiff_t>(base + first),
                       indices_.begin() + static_cast<std::ptrdiff_t>(base + last + 1));
        for (std::int64_t x = first; x <= last; ++x) {
            if (covered_[base + x] == 0) ++result_.filledCells;  // already index 0
        }
    }
    return Status::Ok();
}

void Importer::CountChangedFlatRows() {
    if (tmpl_ == nullptr) return;
    const std::uint32_t width = picture_.width;
    for (std::uint32_t y = 0; y < picture_.height; ++y) {
        const std::uint64_t base = std::uint64_t{y} * width;
        const bool same =
            target_.kind == TilKind::Direct16
                ? std::equal(pixels16_.begin() + base, pixels16_.begin() + base + width,
                             tmpl_->pixels16.begin() + base)
                : std::equal(indices_.begin() + base, indices_.begin() + base + width,
                             tmpl_->cells.begin() + base);
        if (!same) ++result_.rowsChanged;
    }
}

TilEncoding Importer::Encode() {
    const TilFiller filler = tmpl_ != nullptr ? tmpl_->filler : TilFiller{};
    const auto width = static_cast<std::uint16_t>(picture_.width);
    const auto height = static_cast<std::uint16_t>(picture_.height);
    if (!HasRows(target_.kind)) {
        CountChangedFlatRows();
        return target_.kind == TilKind::Direct16
                   ? EncodeDirect16(width, height, pixels16_, filler)
                   : EncodePaletted8(width, height, indices_, target_.writtenPalette, filler);
    }
    TilRowLayout layout;
    if (Status built = BuildRows(layout); !built) return built;
    return target_.kind == TilKind::RowsOwnPalette
               ? EncodeRowsOwnPalette(width, height, layout, target_.writtenPalette, filler)
               : EncodeRowsSplPalette(width, height, layout, target_.paletteNumber, filler);
}

ImportResult Importer::Run() {
    try {
        if (Status checked = CheckSize(); !checked) return checked;
        if (Status decided = DecideCoverage(); !decided) return decided;
        if (Status mapped = MapColours(); !mapped) return mapped;
        TilEncoding encoding = Encode();
        if (!encoding) return std::move(encoding).status();
        result_.bytes = encoding.Take();
        return std::move(result_);
    } catch (const std::bad_alloc&) {
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
}

}  // namespace

std::string ImportRange::Refusal(std::string_view given) const {
    return std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not '" + std::string(given) + "'";
}

bool PictureOwnPalette(const Picture& picture, Palette& palette) {
    if (!picture.indexed) return false;
    palette = Palette{};
    for (std::size_t i = 0; i < picture.paletteColours.size() && i < 256; ++i) {
        palette[4 * i] = picture.paletteColours[i].r;
        palette[4 * i + 1] = picture.paletteColours[i].g;
        palette[4 * i + 2] = picture.paletteColours[i].b;
    }
    return true;
}

ImportResult ImportPicture(const Picture& picture, const ImportTarget& target,
                           const ImportSettings& settings) {
    Importer importer(picture, target, settings);
    return importer.Run();
}
