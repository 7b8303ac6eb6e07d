#include "plugins/qt/til_image_handler.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QVariant>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "plugins/common/plugin_picture.h"
#include "plugins/common/til_signature.h"
#include "til/palette.h"

namespace {

// The header at the device's position, without taking it from the device.
QByteArray PeekHeader(QIODevice* device) {
    return device->peek(static_cast<qint64>(kTilHeaderBytes));
}

std::span<const std::uint8_t> Bytes(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()),
            static_cast<std::size_t>(data.size())};
}

// The length of what the device holds from its position on, when it can tell.
std::optional<std::uint64_t> LengthFromHere(QIODevice* device) {
    if (device->isSequential()) return std::nullopt;
    const qint64 left = device->size() - device->pos();
    return left > 0 ? static_cast<std::uint64_t>(left) : 0;
}

// The path of the file behind the device, when it is a file of the file system (not a resource).
std::optional<std::string> FilePathOf(QIODevice* device) {
    auto* file = qobject_cast<QFile*>(device);
    if (file == nullptr || device->isSequential() || device->pos() != 0) return std::nullopt;
    const QString name = file->fileName();
    if (name.isEmpty() || name.startsWith(QLatin1Char(':'))) return std::nullopt;
    if (!QFileInfo(name).isFile()) return std::nullopt;
    return QFile::encodeName(name).toStdString();
}

// A stream is read a piece at a time up to the cap, or refused from its length when the device
// knows it: reserving the whole cap at once takes hundreds of megabytes for a small picture, and
// fails outright in a program that runs under an address-space limit.
Status ReadStream(QIODevice* device, std::vector<std::uint8_t>& data) {
    if (const std::optional<std::uint64_t> left = LengthFromHere(device)) {
        if (*left > kPluginMaxStreamBytes)
            return Status::Failure(StreamTooLong(), StatusCode::Refused);
        data.reserve(static_cast<std::size_t>(*left));
    }
    constexpr qint64 kPiece = 64 * 1024;
    for (;;) {
        const std::size_t at = data.size();
        data.resize(at + static_cast<std::size_t>(kPiece));
        const qint64 got = device->read(reinterpret_cast<char*>(data.data() + at), kPiece);
        data.resize(at + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got <= 0) return Status::Ok();
        if (data.size() > kPluginMaxStreamBytes) {
            return Status::Failure(StreamTooLong(), StatusCode::Refused);
        }
    }
}

Status Decode(QIODevice* device, PluginPicture& picture) {
    if (std::optional<std::string> path = FilePathOf(device)) {
        if (Status decoded = picture.DecodeFile(*path); !decoded) return decoded;
        device->seek(device->size());
        return Status::Ok();
    }
    // A stream: held in memory up to the cap, refused from its header before that when the
    // picture is over the pixel cap.
    const QByteArray head = PeekHeader(device);
    if (std::optional<TilHeaderFacts> facts = ReadHeaderFacts(Bytes(head))) {
        if (Status refusal = RefusalFor(*facts); !refusal) return refusal;
    }
    std::vector<std::uint8_t> data;
    if (Status read = ReadStream(device, data); !read) return read;
    return picture.DecodeBytes(data);
}

QRgb Opaque(const Rgb& c) { return qRgb(c.r, c.g, c.b); }

// An index that no covered cell of the picture uses, for the cells no row covers; entry 0 when it
// is free. Nothing when every index is in use.
std::optional<int> FreeIndex(const PluginPicture& picture) {
    std::array<bool, 256> used{};
    for (std::uint32_t y = 0; y < picture.Height(); ++y) {
        const CoveredSpan span = picture.Covered(y);
        const std::uint8_t* row = picture.StoredRow(y);
        for (std::uint32_t x = span.from; x < span.to; ++x) used[row[x]] = true;
    }
    for (int i = 0; i < 256; ++i) {
        if (!used[static_cast<std::size_t>(i)]) return i;
    }
    return std::nullopt;
}

QImage IndexedImage(const PluginPicture& picture) {
    const int width = static_cast<int>(picture.Width());
    const int height = static_cast<int>(picture.Height());
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
        table[i] = Opaque(PaletteColour(picture.Colours(), static_cast<std::uint8_t>(i)));
    }
    std::optional<int> hole;
    if (picture.HasUncoveredCells()) {
        hole = FreeIndex(picture);
        if (!hole) {
            // All 256 indices are in use and some cells are uncovered: no entry is free for them.
            QImage image(width, height, QImage::Format_ARGB32);
            if (image.isNull()) return image;
            for (int y = 0; y < height; ++y) {
                auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
                const CoveredSpan span = picture.Covered(static_cast<std::uint32_t>(y));
                const std::uint8_t* row = picture.StoredRow(static_cast<std::uint32_t>(y));
                for (int x = 0; x < width; ++x) {
                    const auto ux = static_cast<std::uint32_t>(x);
                    out[x] = ux >= span.from && ux < span.to ? table[row[x]] : qRgba(0, 0, 0, 0);
                }
            }
            return image;
        }
        const QRgb colour = table[*hole];
        table[*hole] = qRgba(qRed(colour), qGreen(colour), qBlue(colour), 0);
    }
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull()) return image;
    image.setColorTable(table);
    for (int y = 0; y < height; ++y) {
        uchar* out = image.scanLine(y);
        const std::uint8_t* row = picture.StoredRow(static_cast<std::uint32_t>(y));
        std::copy(row, row + width, out);
        if (hole) {
            const CoveredSpan span = picture.Covered(static_cast<std::uint32_t>(y));
            for (int x = 0; x < width; ++x) {
                const auto ux = static_cast<std::uint32_t>(x);
                if (ux < span.from || ux >= span.to) out[x] = static_cast<uchar>(*hole);
            }
        }
    }
    return image;
}

QImage DirectImage(const PluginPicture& picture) {
    const int width = static_cast<int>(picture.Width());
    const int height = static_cast<int>(picture.Height());
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return image;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* row = picture.StoredRow(static_cast<std::uint32_t>(y));
        for (int x = 0; x < width; ++x) out[x] = Opaque(Colour16(row[2 * x], row[2 * x + 1]));
    }
    return image;
}

}  // namespace

bool TilImageHandler::canRead(QIODevice* device) {
    if (device == nullptr) return false;
    const QByteArray head = PeekHeader(device);
    if (LooksLikeTil(Bytes(head), LengthFromHere(device))) return true;
    // Qt asks with no format also when it chose the plugin by the file's suffix.
    auto* file = qobject_cast<QFile*>(device);
    return file != nullptr &&
           QFileInfo(file->fileName())
                   .suffix()
                   .compare(QLatin1String("til"), Qt::CaseInsensitive) == 0 &&
           ReadHeaderFacts(Bytes(head)).has_value();
}

bool TilImageHandler::canRead() const {
    if (!canRead(device())) return false;
    setFormat("til");
    return true;
}

bool TilImageHandler::read(QImage* image) {
    // Nothing may escape into the program that reads the picture: memory that cannot be had is
    // a picture that cannot be read.
    try {
        return ReadInto(image);
    } catch (const std::bad_alloc&) {
        qWarning("Quorvex til: not enough memory to read the picture");
        return false;
    }
}

bool TilImageHandler::ReadInto(QImage* image) {
    PluginPicture picture;
    if (Status decoded = Decode(device(), picture); !decoded) {
        qWarning("Quorvex til: %s", decoded.reason().c_str());
        return false;
    }
    QImage decoded = picture.Paletted() ? IndexedImage(picture) : DirectImage(picture);
    if (decoded.isNull()) {
        qWarning("Quorvex til: not enough memory for a picture of %u x %u pixels", picture.Width(),
                 picture.Height());
        return false;
    }
    *image = std::move(decoded);
    return true;
}

bool TilImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat;
}

QVariant TilImageHandler::option(ImageOption option) const {
    if (!supportsOption(option) || device() == nullptr) return {};
    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(Bytes(PeekHeader(device())));
    if (!facts) return {};
    if (option == Size) return QSize(facts->width, facts->height);
    return facts->Paletted() ? QImage::Format_Indexed8 : QImage::Format_RGB32;
}
