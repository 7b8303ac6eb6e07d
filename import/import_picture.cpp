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

// Colours of the picture that are not in the palette, in the order they are first met reading
// the rows from the top (rows read bottom-up are put in that order).
class OffColours {
  public:
    void Add(Rgb colour, std::uint64_t cell) {
        ++pixels_;
        if (!colours_.empty() && Key(colour) == lastKey_) {
            First& last = colours_[lastSlot_];
            if (cell < last.cell) last.cell = cell;
            return;
        }
        auto [found, fresh] = slots_.try_emplace(Key(colour), colours_.size());
        if (fresh) {
            colours_.push_back({colour, cell});
        } else if (cell < colours_[found->second].cell) {
            colours_[found->second].cell = cell;
        }
        lastKey_ = Key(colour);
        lastSlot_ = found->second;
    }
    bool empty() const { return pixels_ == 0; }
    // "3 colours in 17 pixels are not in the palette: ..." with the first few of them.
    std::string Report(const Palette& palette, std::uint32_t width);

  private:
    struct First {
        Rgb colour;
        std::uint64_t cell;
    };
    std::uint64_t pixels_ = 0;
    std::uint32_t lastKey_ = 0;  // the colour added last, and its slot: runs of one colour
    std::size_t lastSlot_ = 0;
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

std::string OffColours::Report(const Palette& palette, std::uint32_t width) {
    std::sort(colours_.begin(), colours_.end(),
              [](const First& a, const First& b) { return a.cell < b.cell; });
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
        if (key == missedKey_ && missed_) return false;
        auto found = first_.find(key);
        if (found != first_.end()) {
            Remember(key, found->second, false);
            *index = found->second;
            return true;
        }
        if (!nearest_) {
            missedKey_ = key;
            missed_ = true;
            return false;
        }
        int distance = 0;
        const int entry = NearestEntry(palette_, colour, &distance);
        Remember(key, entry, true);
        *index = static_cast<std::uint8_t>(entry);
        *moved = true;
        return true;
    }

    // The index that shows exactly this colour (the template's, else the lowest), as Match gives
    // it; false when no entry does.
    bool Exact(Rgb colour, int templateIndex, std::uint8_t* index) const {
        if (templateIndex >= 0 &&
            PaletteColour(palette_, static_cast<std::uint8_t>(templateIndex)) == colour) {
            *index = static_cast<std::uint8_t>(templateIndex);
            return true;
        }
        auto found = first_.find(Key(colour));
        if (found == first_.end()) return false;
        *index = found->second;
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
    std::uint32_t missedKey_ = 0;  // the colour last found in no entry
    bool missed_ = false;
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

// One row of a picture as a reader gives it, or of a picture held whole.
struct PixelRow {
    const Picture& head;
    const std::uint8_t* pixels;      // indices, or red, green, blue, alpha
    const std::uint8_t* pixelAlpha;  // an indexed picture's own alpha a pixel; none: its tRNS

    Rgb Colour(std::uint32_t x) const {
        if (head.indexed) return head.paletteColours[pixels[x]];
        return {pixels[4 * x], pixels[4 * x + 1], pixels[4 * x + 2]};
    }
    std::uint8_t Alpha(std::uint32_t x) const {
        if (pixelAlpha != nullptr) return pixelAlpha[x];
        if (head.indexed) {
            return pixels[x] < head.paletteAlpha.size() ? head.paletteAlpha[pixels[x]] : 255;
        }
        return pixels[4 * x + 3];
    }
};

// What the import keeps of each pixel beside its index: four bits, two pixels a byte.
enum CellBit : std::uint8_t {
    kAtThreshold = 1,  // alpha at or above the threshold (255 without one)
    kHalfOpaque = 2,   // alpha at or above 128: what the placement check counts as shown
    kExact = 4,        // its index shows exactly its colour
};

}  // namespace

// The work of one import, in the order it is done: the picture's rows are taken as they come,
// each pixel kept as its palette index (or 16-bit value) and four bits, never its colour, and what
// the whole picture decides (coverage, the refusals) is decided once every row is in.
class Importer {
  public:
    Importer(const ImportTarget& target, const ImportSettings& settings)
        : target_(target), settings_(settings) {}

    // The picture's size and kind; `target` is final from here on.
    Status Start(const Picture& head);
    void Take(std::uint32_t y, const PixelRow& row);
    // What the placement check reads of the cells, once the template is read.
    PictureCells Cells();
    const ImportTarget& Target() const { return target_; }
    ImportResult Finish();

    const Picture& Head() const { return head_; }

  private:
    // The bits of cell `i` lie in its row's bytes, two cells a byte, each row starting a byte.
    std::uint64_t Nibble(std::uint64_t i) const {
        if (head_.width % 2 == 0) return i;
        return i / head_.width * (head_.width + 1) + i % head_.width;
    }
    bool Has(std::uint64_t i, std::uint8_t bit) const {
        const std::uint64_t n = Nibble(i);
        return ((bits_[n / 2] >> (4 * (n % 2))) & bit) != 0;
    }
    std::uint64_t RowBitBytes() const { return (std::uint64_t{head_.width} + 1) / 2; }
    // Room for one more row, the rows kept in the order they come; grown by doubling up to the
    // whole picture, so a file that ends early costs what it held.
    void Grow();
    void TurnUpright();
    // Whether a row-record picture covers the cell: by alpha when the picture has any
    // transparency; otherwise when the template covered it or when it no longer shows what an
    // uncovered cell shows (index 0 of a palette equal to the target's, else entry 0's colour).
    bool Covered(std::uint64_t i) const {
        if (anyTransparent_) return Has(i, kAtThreshold);
        if (tmpl_ != nullptr && tmpl_->covered[i] != 0) return true;
        const bool looksUncovered =
            keepIndices_
                ? indices_[i] == 0
                : Has(i, kExact) && PaletteColour(target_.palette, indices_[i]) == uncovered_;
        return !looksUncovered;
    }
    void TemplateIndices();
    Status BuildRows(TilRowLayout& layout);
    void CountChangedFlatRows();
    TilEncoding Encode();
    static Status Fail(std::string why) {
        return Status::Failure(std::move(why), StatusCode::Refused);
    }

    ImportTarget target_;
    const ImportSettings& settings_;
    const TilTemplate* tmpl_ = nullptr;
    Picture head_;
    bool rows_ = false;
    bool keepIndices_ = false;
    int threshold_ = 255;
    Rgb uncovered_{};
    std::optional<ColourMatcher> matcher_;
    OffColours off_;
    bool anyTransparent_ = false;
    std::uint64_t partial_ = 0, firstPartial_ = 0;
    std::uint8_t firstPartialAlpha_ = 0;
    std::uint64_t transparent_ = 0, firstTransparent_ = 0;
    ImportedTil result_;
    std::vector<std::uint8_t> indices_;    // paletted kinds: the index of each cell
    std::vector<std::uint16_t> pixels16_;  // Direct16
    std::vector<std::uint8_t> bits_;       // CellBits, two cells a byte
    std::uint32_t rowsIn_ = 0;
    bool bottomUp_ = false;  // the rows came bottom row first
};

Status Importer::Start(const Picture& head) {
    // Everything but the pixels, which come a row at a time.
    head_.width = head.width;
    head_.height = head.height;
    head_.indexed = head.indexed;
    head_.paletteColours = head.paletteColours;
    head_.paletteAlpha = head.paletteAlpha;
    head_.exportedAlignment = head.exportedAlignment;
    head_.exportedFrom = head.exportedFrom;
    head_.bottomUpFile = head.bottomUpFile;
    tmpl_ = target_.tmpl;
    if (head_.width > kMaxImportSide || head_.height > kMaxImportSide) {
        return Fail("the picture is " + std::to_string(head_.width) + " x " +
                    std::to_string(head_.height) + ", larger than a .til file can hold");
    }
    if (tmpl_ != nullptr && (head_.width != tmpl_->imgX || head_.height != tmpl_->imgY)) {
        return Fail(SizeMismatch({head_.width, head_.height}, {tmpl_->imgX, tmpl_->imgY}));
    }
    rows_ = HasRows(target_.kind);
    keepIndices_ = target_.kind != TilKind::Direct16 && PaletteEqualsTarget(head_, target_.palette);
    threshold_ = settings_.alphaThreshold.value_or(255);
    uncovered_ = PaletteColour(target_.palette, 0);
    if (target_.kind != TilKind::Direct16 && !keepIndices_) {
        matcher_.emplace(target_.palette, settings_.nearest);
    }
    // Address space for the whole picture, taken up only as its rows come: a file that ends early
    // costs the rows it held.
    if (target_.kind == TilKind::Direct16) {
        pixels16_.reserve(head_.PixelCount());
    } else {
        indices_.reserve(head_.PixelCount());
    }
    bits_.reserve(RowBitBytes() * head_.height);
    return Status::Ok();
}

namespace {

template <typename T>
void GrowTo(std::vector<T>& values, std::uint64_t need, std::uint64_t whole) {
    if (values.capacity() < need) {
        values.reserve(
            std::max<std::uint64_t>(need, std::min<std::uint64_t>(2 * values.capacity(), whole)));
    }
    values.resize(need, 0);
}

template <typename T>
void SwapRows(std::vector<T>& values, std::uint64_t rowLength, std::uint64_t a, std::uint64_t b) {
    std::swap_ranges(values.begin() + static_cast<std::ptrdiff_t>(a * rowLength),
                     values.begin() + static_cast<std::ptrdiff_t>((a + 1) * rowLength),
                     values.begin() + static_cast<std::ptrdiff_t>(b * rowLength));
}

}  // namespace

void Importer::Grow() {
    const std::uint64_t rows = std::uint64_t{rowsIn_} + 1;
    const std::uint64_t width = head_.width;
    if (target_.kind == TilKind::Direct16) {
        GrowTo(pixels16_, rows * width, head_.PixelCount());
    } else {
        GrowTo(indices_, rows * width, head_.PixelCount());
    }
    GrowTo(bits_, rows * RowBitBytes(), RowBitBytes() * head_.height);
}

void Importer::TurnUpright() {
    if (!bottomUp_) return;
    bottomUp_ = false;
    for (std::uint64_t top = 0, bottom = head_.height; top + 1 < bottom; ++top, --bottom) {
        if (target_.kind == TilKind::Direct16) {
            SwapRows(pixels16_, head_.width, top, bottom - 1);
        } else {
            SwapRows(indices_, head_.width, top, bottom - 1);
        }
        SwapRows(bits_, RowBitBytes(), top, bottom - 1);
    }
}

void Importer::Take(std::uint32_t y, const PixelRow& row) {
    // Rows are kept where they come: a picture read bottom row first is turned over at the end.
    if (rowsIn_ == 0) bottomUp_ = head_.height > 1 && y == head_.height - 1;
    Grow();
    const std::uint64_t stored = rowsIn_++;
    const std::uint64_t base = stored * head_.width;
    // Where the cell lies in the picture, for the positions the refusals name.
    const std::uint64_t placed = std::uint64_t{y} * head_.width;
    for (std::uint32_t x = 0; x < head_.width; ++x) {
        const std::uint64_t i = base + x;
        const std::uint64_t cell = placed + x;
        const std::uint8_t a = row.Alpha(x);
        if (a != 255) anyTransparent_ = true;
        if (a != 0 && a != 255 && (partial_++ == 0 || cell < firstPartial_)) {
            firstPartial_ = cell;
            firstPartialAlpha_ = a;
        }
        const bool atThreshold = a >= threshold_;
        if (!atThreshold && (transparent_++ == 0 || cell < firstTransparent_)) {
            firstTransparent_ = cell;
        }
        std::uint8_t bits = (atThreshold ? kAtThreshold : 0) | (a >= 128 ? kHalfOpaque : 0);
        if (target_.kind == TilKind::Direct16) {
            pixels16_[i] = Rgb565(row.Colour(x));
        } else if (keepIndices_) {
            indices_[i] = row.pixels[x];
            bits |= kExact;
        } else {
            // The template's own index among entries of the same colour is chosen once it is
            // read (TemplateIndices): the rows come before it.
            const int templateIndex = -1;
            const Rgb colour = row.Colour(x);
            if (atThreshold || !rows_) {
                // A cell that may be covered: its colour is matched, or reported.
                bool moved = false;
                if (!matcher_->Match(colour, templateIndex, &indices_[i], &moved)) {
                    off_.Add(colour, cell);
                } else if (moved) {
                    ++result_.movedPixels;
                } else {
                    bits |= kExact;
                }
            } else if (matcher_->Exact(colour, templateIndex, &indices_[i])) {
                // An uncovered cell: only what it shows is kept, for the placement check.
                bits |= kExact;
            }
        }
        const std::uint64_t n = stored * RowBitBytes() * 2 + x;
        bits_[n / 2] |= static_cast<std::uint8_t>(bits << (4 * (n % 2)));
    }
}

// A colour that several entries hold keeps the index the template's cell has, where the template
// shows that colour there.
void Importer::TemplateIndices() {
    TurnUpright();
    if (tmpl_ == nullptr || keepIndices_ || target_.kind == TilKind::Direct16) return;
    for (std::uint64_t i = 0; i < indices_.size(); ++i) {
        if (!Has(i, kExact) || (rows_ && tmpl_->covered[i] == 0)) continue;
        const std::uint8_t t = tmpl_->cells[i];
        if (t != indices_[i] &&
            PaletteColour(target_.palette, t) == PaletteColour(target_.palette, indices_[i])) {
            indices_[i] = t;
        }
    }
}

PictureCells Importer::Cells() {
    TemplateIndices();
    return {
        [this](std::uint64_t i) { return Has(i, kHalfOpaque); },
        [this](std::uint64_t i, Rgb colour) {
            return Has(i, kExact) && PaletteColour(target_.palette, indices_[i]) == colour;
        },
        [this](std::uint64_t i) { return pixels16_[i]; },
    };
}

Status Importer::BuildRows(TilRowLayout& layout) {
    const std::uint32_t width = head_.width;
    std::vector<std::uint8_t>& records = layout.records;
    layout.offsets.assign(head_.height, 0);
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
    for (std::uint32_t y = 0; y < head_.height; ++y) {
        const std::uint64_t base = std::uint64_t{y} * width;
        if (tmpl_ != nullptr) {
            bool same = true;
            for (std::uint32_t x = 0; x < width && same; ++x) {
                const std::uint64_t i = base + x;
                const bool covered = Covered(i);
                same = covered == (tmpl_->covered[i] != 0) &&
                       (!covered || indices_[i] == tmpl_->cells[i]);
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
            if (!Covered(base + x)) continue;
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
        for (std::int64_t x = first; x <= last; ++x) {
            const std::uint64_t i = base + static_cast<std::uint64_t>(x);
            if (Covered(i)) {
                records.push_back(indices_[i]);
            } else {
                records.push_back(0);
                ++result_.filledCells;
            }
        }
    }
    return Status::Ok();
}

void Importer::CountChangedFlatRows() {
    if (tmpl_ == nullptr) return;
    const std::uint32_t width = head_.width;
    for (std::uint32_t y = 0; y < head_.height; ++y) {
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
    const auto width = static_cast<std::uint16_t>(head_.width);
    const auto height = static_cast<std::uint16_t>(head_.height);
    if (!HasRows(target_.kind)) {
        CountChangedFlatRows();
        return target_.kind == TilKind::Direct16
                   ? EncodeDirect16(width, height, pixels16_, filler)
                   : EncodePaletted8(width, height, indices_, target_.writtenPalette, filler);
    }
    TilRowLayout layout;
    if (Status built = BuildRows(layout); !built) return built;
    return target_.kind == TilKind::RowsOwnPalette
               ? EncodeRowLayoutOwnPalette(width, height, layout, target_.writtenPalette, filler)
               : EncodeRowLayoutSplPalette(width, height, layout, target_.paletteNumber, filler);
}

ImportResult Importer::Finish() {
    try {
        if (partial_ > 0 && !settings_.alphaThreshold) {
            return Fail(Plural(partial_, "pixel is", "pixels are") +
                        " partly transparent (alpha 1 to 254), the first at " +
                        Position(firstPartial_, head_.width) + " with alpha " +
                        std::to_string(firstPartialAlpha_) +
                        "; --alpha-threshold N says which count as covered");
        }
        result_.partialAlpha = partial_;
        if (head_.PixelCount() > 0 && rowsIn_ != head_.height) {
            return Status::Failure("the picture's rows did not all come");
        }
        if (!rows_ && transparent_ > 0) {
            return Fail(Plural(transparent_, "pixel is", "pixels are") +
                        " transparent, the first at " + Position(firstTransparent_, head_.width) +
                        ", and a picture of type 1 has no transparency");
        }
        if (!off_.empty()) return Fail(off_.Report(target_.palette, head_.width));
        TemplateIndices();
        TilEncoding encoding = Encode();
        if (!encoding) return std::move(encoding).status();
        result_.bytes = encoding.Take();
        return std::move(result_);
    } catch (const std::bad_alloc&) {
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
}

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

namespace {

// Takes a picture held whole, a row at a time, as a reader would give it.
ImportResult ImportWhole(const Picture& picture, Importer& importer) {
    try {
        if (Status started = importer.Start(picture); !started) return started;
        const std::size_t rowBytes = (picture.indexed ? 1 : 4) * std::size_t{picture.width};
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            const std::size_t at = std::size_t{y} * picture.width;
            const PixelRow row{
                picture,
                (picture.indexed ? picture.indices.data() : picture.rgba.data()) + rowBytes * y,
                picture.indexed && !picture.pixelAlpha.empty() ? picture.pixelAlpha.data() + at
                                                               : nullptr};
            importer.Take(y, row);
        }
    } catch (const std::bad_alloc&) {
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
    return importer.Finish();
}

}  // namespace

ImportResult ImportPicture(const Picture& picture, const ImportTarget& target,
                           const ImportSettings& settings) {
    Importer importer(target, settings);
    return ImportWhole(picture, importer);
}

RowImport::RowImport(ImportSettings settings, Prepare prepare, Check check)
    : settings_(std::move(settings)), prepare_(std::move(prepare)), check_(std::move(check)) {}

RowImport::~RowImport() = default;

Status RowImport::Begin(const Picture& head) {
    ImportTarget target;
    if (Status prepared = prepare_(head, target); !prepared) return prepared;
    try {
        importer_ = std::make_unique<Importer>(target, settings_);
        return importer_->Start(head);
    } catch (const std::bad_alloc&) {
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
}

Status RowImport::Row(std::uint32_t y, const std::uint8_t* pixels) {
    importer_->Take(y, PixelRow{importer_->Head(), pixels, nullptr});
    return Status::Ok();
}

ImportResult RowImport::Finish() {
    if (!importer_) return Status::Failure("no picture was read");
    if (check_ && importer_->Target().tmpl != nullptr) {
        try {
            const PictureCells cells = importer_->Cells();
            if (Status refused = check_(importer_->Head(), cells, importer_->Target()); !refused) {
                return refused;
            }
        } catch (const std::bad_alloc&) {
            return Status::Failure("out of memory", StatusCode::NoMemory);
        }
    }
    return importer_->Finish();
}

const Picture* RowImport::Head() const { return importer_ ? &importer_->Head() : nullptr; }
