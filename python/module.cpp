// quorvex_til._codec: the Python face of the .til codec. It reads a header, decodes a whole file
// and widens 16-bit pixels, handing plain bytes and numbers to the package's Python code
// (quorvex_til/__init__.py), which shapes them into objects and the Pillow plugin. Failures become
// the package's exceptions, with the codec's reason as their message.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/palette_export.h"
#include "import/palette_import.h"
#include "output/atomic_file.h"
#include "python/til_reader.h"
#include "python/til_writer.h"
#include "til/palette.h"
#include "til/palette_formats.h"
#include "til/til_kind.h"

namespace py = pybind11;

namespace {

// 256 colours as 768 bytes of red, green, blue, and back.
py::bytes RgbBytes(const PaletteColours& colours) { return py::bytes(AdobeColourTable(colours)); }

// Turns 768 bytes into the palette's colours, three bytes per entry in red, green, blue order, so
// entry i comes from bytes 3i to 3i+2; entry 255 reads bytes 765 to 767. Any other length is a
// ValueError, raised before any colour is read.
PaletteColours ColoursFrom(const py::bytes& rgb) {
    const std::string bytes = rgb;
    if (bytes.size() != 768) throw py::value_error("a palette is 768 bytes");
    PaletteColours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {static_cast<std::uint8_t>(bytes[3 * i]),
                      static_cast<std::uint8_t>(bytes[3 * i + 1]),
                      static_cast<std::uint8_t>(bytes[3 * i + 2])};
    }
    return colours;
}

// The package's exception classes, made when the module is imported.
struct Exceptions {
    // Base class of every other exception here, itself a subclass of OSError; Raise falls back to
    // it for a read fault with no class of its own.
    PyObject* tilError = nullptr;
    PyObject* tooLarge = nullptr;
    PyObject* paletteMissing = nullptr;
    PyObject* encode = nullptr;
};
// Filled once by the module's init function before any function below can run; the Raise overloads
// read it, so the init function must create these classes before anything can raise them.
Exceptions exceptions;

// Makes a new exception class named quorvex_til.<name>, which gives the class quorvex_til as its
// module, and also adds it to the module under its bare name. A null result means Python has
// already set an error, and pybind11 raises that error again.
PyObject* NewException(py::module_& m, const char* name, const char* doc, py::tuple bases) {
    const std::string qualified = std::string("quorvex_til.") + name;
    PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
    if (type == nullptr) throw py::error_already_set();
    m.add_object(name, py::handle(type));
    return type;
}

// Turns a failed read into a Python exception and never returns: the C++ throw of
// error_already_set makes pybind11 raise the error set just before.
[[noreturn]] void Raise(const ReadError& error) {
    // Opening failures that carry an errno become a plain OSError built from (errno, text, path);
    // the error's own reason text is not used on this path.
    if (error.fault == ReadFault::CannotOpen && error.errorNumber != 0) {
        // OSError(errno, text, name) becomes FileNotFoundError, IsADirectoryError, ...
        PyErr_SetObject(
            PyExc_OSError,
            py::make_tuple(error.errorNumber, std::strerror(error.errorNumber), error.path).ptr());
        throw py::error_already_set();
    }
    // Faults with no case below, and a CannotOpen fault without an errno, reach the matching class
    // through this switch; a CannotOpen fault without an errno gives a plain OSError with the
    // reason as its only argument.
    PyObject* type = exceptions.tilError;
    switch (error.fault) {
        case ReadFault::TooLarge:
            type = exceptions.tooLarge;
            break;
        case ReadFault::PaletteMissing:
            type = exceptions.paletteMissing;
            break;
        case ReadFault::CannotOpen:
            type = PyExc_OSError;
            break;
        default:
            break;
    }
    // The class is called with the reason as its one argument; the call returns a new reference,
    // which reinterpret_steal takes over. A null result means the call itself failed and its
    // Python error is raised instead.
    py::object instance =
        py::reinterpret_steal<py::object>(PyObject_CallFunction(type, "s", error.reason.c_str()));
    if (!instance) throw py::error_already_set();
    // The palette file's name goes into an attribute of its own: an OSError with a file name
    // would print "[Errno ...]" instead of the reason.
    if (!error.path.empty()) instance.attr("palette_file") = error.path;
    // Set only when the reader recorded an error number, so the attribute keeps the default that
    // the class gives it otherwise.
    if (error.errorNumber != 0) instance.attr("errno") = error.errorNumber;
    PyErr_SetObject(type, instance.ptr());
    throw py::error_already_set();
}

// The package passes 0, 1 or 2 (see quorvex_til._alignment); the decoders place rows of any
// other value as they place RowAlign::Left.
RowAlign AlignArgument(int align) { return static_cast<RowAlign>(align); }

// Copies the range into a new Python bytes object; a size of zero gives b"".
py::bytes Bytes(const std::uint8_t* data, std::size_t size) {
    return py::bytes(reinterpret_cast<const char*>(data), size);
}

// The header's values as plain Python types, under the keys the package reads: the kind as its
// tilconv name, and the palette's name as NumberedPaletteName derives it from the header.
py::dict HeaderDict(const TilHeaderValues& header) {
    py::dict d;
    d["type"] = header.facts.Type();
    d["sub"] = header.facts.Sub();
    d["width"] = header.facts.width;
    d["height"] = header.facts.height;
    d["kind"] = std::string(KindName(header.facts.kind));
    d["palette_reference"] = header.facts.paletteReference;
    d["palette_name"] = NumberedPaletteName(header);
    d["file_size"] = header.fileSize;
    return d;
}

// Extends the header's dict with the decoded content; keys that do not apply are present with
// None, so that Python code can index every key without checking.
py::dict PictureDict(const DecodedTil& picture) {
    py::dict d = HeaderDict(picture.header);
    d["align"] = static_cast<int>(picture.alignMode);
    // The palette goes out as 768 RGB bytes, entry by entry through PaletteColour, the same layout
    // that ColoursFrom and palette_rgb take.
    if (picture.hasPalette) {
        std::string rgb(768, '\0');
        for (int i = 0; i < 256; ++i) {
            const Rgb c = PaletteColour(picture.palette, static_cast<std::uint8_t>(i));
            rgb[3 * i] = static_cast<char>(c.r);
            rgb[3 * i + 1] = static_cast<char>(c.g);
            rgb[3 * i + 2] = static_cast<char>(c.b);
        }
        d["palette"] = py::bytes(rgb);
    } else {
        d["palette"] = py::none();
    }
    // An empty path means no palette file was used, and it becomes None rather than "".
    d["palette_file"] = picture.paletteFile.empty() ? py::object(py::none())
                                                    : py::object(py::str(picture.paletteFile));
    d["pixels"] = Bytes(picture.pixels.data(), picture.pixels.size());
    // Only kinds with rows carry coverage and row placements; each row is a tuple (xStart,
    // startFromRight, pixelCount) in the order the decoder stored them.
    if (HasRows(picture.header.facts.kind)) {
        d["coverage"] = Bytes(picture.coverage.data(), picture.coverage.size());
        py::list rows;
        for (const RowPlacement& row : picture.rows) {
            rows.append(py::make_tuple(row.xStart, row.startFromRight, row.pixelCount));
        }
        d["rows"] = rows;
    } else {
        d["coverage"] = py::none();
        d["rows"] = py::none();
    }
    // A negative transparentIndex means no transparent entry, and it becomes None.
    d["transparency"] = picture.transparentIndex >= 0
                            ? py::object(py::int_(picture.transparentIndex))
                            : py::object(py::none());
    return d;
}

// The folder is where a numbered palette file is looked for; given palette bytes are copied into
// the choice so that it holds them after the GIL is released.
PaletteChoice Choice(std::optional<std::string> folder, std::optional<py::bytes> palette) {
    PaletteChoice choice;
    choice.folder = std::move(folder);
    if (palette) {
        const std::string bytes = *palette;
        choice.given.emplace(bytes.begin(), bytes.end());
    }
    return choice;
}

// Copies the bytes into a vector, reading through a string_view so that no string is made in
// between.
std::vector<std::uint8_t> ByteVector(const py::bytes& data) {
    const std::string_view view = data;
    return std::vector<std::uint8_t>(view.begin(), view.end());
}

// The picture as the import reads it from a PNG file: palette indices with the picture's own
// palette and the alpha of its entries, or red, green, blue and alpha for every pixel.
Picture PictureFrom(std::uint32_t width, std::uint32_t height, bool indexed, const py::bytes& data,
                    const std::optional<py::bytes>& paletteRgb,
                    const std::optional<py::bytes>& paletteAlpha) {
    // Builds the Picture that EncodePicture takes; the size check comes before any copy, so a
    // mismatch leaves nothing half filled.
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.indexed = indexed;
    // Widened to 64 bits before multiplying, so that two large 32-bit sides do not wrap around
    // before the comparison.
    const std::uint64_t cells = std::uint64_t{width} * height;
    const std::string_view bytes = data;
    // Indexed pictures take one byte per cell, others four (red, green, blue, alpha): a 3 by 2
    // RGBA picture needs exactly 24 bytes.
    if (bytes.size() != cells * (indexed ? 1 : 4)) {
        throw py::value_error("the picture's bytes do not match its size");
    }
    if (indexed) {
        picture.indices.assign(bytes.begin(), bytes.end());
        const std::string_view rgb = paletteRgb ? std::string_view(*paletteRgb) : "";
        // Reads whole triples only, and at most 256 of them: a trailing one or two bytes are
        // dropped, as are entries past the 256th.
        for (std::size_t i = 0; i + 2 < rgb.size() && picture.paletteColours.size() < 256; i += 3) {
            picture.paletteColours.push_back({static_cast<std::uint8_t>(rgb[i]),
                                              static_cast<std::uint8_t>(rgb[i + 1]),
                                              static_cast<std::uint8_t>(rgb[i + 2])});
        }
        // Every index the picture uses names an entry: the ones past the palette are black.
        picture.paletteColours.resize(256);
        // Alpha bytes are copied as given, with no length check against the colours.
        if (paletteAlpha) picture.paletteAlpha = ByteVector(*paletteAlpha);
    } else {
        picture.rgba.assign(bytes.begin(), bytes.end());
    }
    return picture;
}

// Turns a failed encode into a Python exception, as the read overload does; EncodeError unless a
// later test picks a more specific class, and a bad request becomes a plain ValueError.
[[noreturn]] void Raise(const WriteOutcome& outcome) {
    PyObject* type = exceptions.encode;
    if (outcome.fault == WriteFault::PaletteMissing) type = exceptions.paletteMissing;
    if (outcome.fault == WriteFault::Template) type = exceptions.tilError;
    if (outcome.fault == WriteFault::Request) type = PyExc_ValueError;
    py::object instance =
        py::reinterpret_steal<py::object>(PyObject_CallFunction(type, "s", outcome.reason.c_str()));
    if (!instance) throw py::error_already_set();
    if (!outcome.path.empty()) instance.attr("palette_file") = outcome.path;
    PyErr_SetObject(type, instance.ptr());
    throw py::error_already_set();
}

}  // namespace

// Module init: the exception classes come first because later classes name earlier ones as bases,
// and EncodeError needs TilError.
PYBIND11_MODULE(_codec, m) {
    m.doc() = "The .til codec under the quorvex_til package.";

    // Deriving TilError from OSError lets callers catch every codec failure together with plain
    // file errors.
    exceptions.tilError = NewException(
        m, "TilError", "A .til file that cannot be read or written; the message says why.",
        py::make_tuple(py::handle(PyExc_OSError)));
    exceptions.tooLarge = NewException(
        m, "PictureTooLargeError",
        "A header that announces more pixels than a picture may have; refused before anything "
        "is decoded.",
        py::make_tuple(py::handle(exceptions.tilError)));
    // Also a FileNotFoundError, so that code catching that class catches a missing palette too.
    exceptions.paletteMissing = NewException(
        m, "PaletteNotFoundError",
        "The palette file that a sprite's colours come from cannot be opened.",
        py::make_tuple(py::handle(exceptions.tilError), py::handle(PyExc_FileNotFoundError)));
    // The pixel cap that the codec enforces, exposed for the Python side.
    m.attr("MAX_PIXELS") = kScriptMaxPixels;
    // The codec's words for the kinds and the alignments, so that Python spells them as tilconv.
    py::tuple kinds(std::size(kTilKinds));
    // KINDS lists the kind names in kTilKinds order.
    for (std::size_t i = 0; i < std::size(kTilKinds); ++i) {
        kinds[i] = std::string(KindName(kTilKinds[i]));
    }
    m.attr("KINDS") = kinds;
    // ALIGNMENTS maps each alignment's name to the integer that the decode and encode functions
    // take as align, which AlignArgument casts back to a RowAlign.
    py::dict alignments;
    for (const RowAlign align : kRowAligns) {
        alignments[py::str(std::string(AlignName(align)))] = static_cast<int>(align);
    }
    m.attr("ALIGNMENTS") = alignments;
    exceptions.encode = NewException(
        m, "EncodeError",
        "A picture that cannot become the .til file asked for: colours that are not in the "
        "palette, a size other than the template's, partial alpha, transparency in a picture "
        "without rows, or a row the alignment cannot hold. The message says which.",
        py::make_tuple(py::handle(exceptions.tilError), py::handle(PyExc_ValueError)));

    m.def(
        "write_file",
        [](const std::string& path, const py::bytes& data) {
            // The data is copied into a std::string while the GIL is held, because the Python
            // object must not be touched once the lock is released.
            const std::string bytes = data;
            int failure = 0;
            {
                py::gil_scoped_release unlocked;
                // As tilconv and the viewer's Save write: the file takes its name only when it is
                // whole and on the disk, and a file it replaces keeps its permissions.
                AtomicFile file;
                if (!file.Create(path.c_str(), Durability::OnDisk) ||
                    !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
                    // Falls back to EIO when the file reports no error number, so that a failed
                    // create, write or commit always raises.
                    failure = file.error() != 0 ? file.error() : EIO;
                }
            }
            if (failure != 0) {
                // PyErr_SetFromErrnoWithFilename reads errno, so it is set from the saved value
                // just before the call; the exception carries the path as its filename.
                errno = failure;
                PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
                throw py::error_already_set();
            }
        },
        py::arg("path"), py::arg("data"));

    m.def(
        "encode",
        [](std::uint32_t width, std::uint32_t height, bool indexed, const py::bytes& data,
           const std::optional<py::bytes>& paletteRgb, const std::optional<py::bytes>& paletteAlpha,
           std::string kind, std::optional<py::bytes> palette, std::int64_t paletteNumber,
           std::optional<py::bytes> templateBytes, std::optional<std::string> templateFolder,
           int align, bool nearest, std::optional<std::int64_t> alphaThreshold) {
            // The ranges tilconv's options have, in its words.
            if (!kPaletteNumberRange.Holds(paletteNumber)) {
                // Both checks run before the picture is built, so that an out-of-range option
                // fails with tilconv's own message and costs no copy.
                throw py::value_error(kPaletteNumberRange.Refusal(std::to_string(paletteNumber)));
            }
            if (alphaThreshold && !kAlphaThresholdRange.Holds(*alphaThreshold)) {
                throw py::value_error(
                    kAlphaThresholdRange.Refusal(std::to_string(*alphaThreshold)));
            }
            // Built with the GIL held, since PictureFrom reads the Python bytes objects.
            const Picture picture =
                PictureFrom(width, height, indexed, data, paletteRgb, paletteAlpha);
            WriteRequest request;
            request.kind = std::move(kind);
            if (palette) request.palette = ByteVector(*palette);
            // The range check above runs first, so this cast only ever sees a value inside
            // kPaletteNumberRange.
            request.paletteNumber = static_cast<std::int32_t>(paletteNumber);
            if (templateBytes) request.templateBytes = ByteVector(*templateBytes);
            request.templateFolder = std::move(templateFolder);
            request.alignMode = AlignArgument(align);
            request.settings.nearest = nearest;
            // With no threshold given, the request keeps the default that WriteRequest carries.
            if (alphaThreshold) request.settings.alphaThreshold = static_cast<int>(*alphaThreshold);
            WriteOutcome outcome;
            bool ok = false;
            {
                py::gil_scoped_release unlocked;
                // The outcome is read only after the lock is taken back, and on failure it names
                // the fault and the reason for Raise.
                ok = EncodePicture(picture, request, &outcome);
            }
            if (!ok) Raise(outcome);
            // Besides the file's bytes, the counts of what the import changed to fit the kind, for
            // the package to report.
            py::dict d;
            const ImportedTil& result = outcome.result;
            d["bytes"] = Bytes(result.bytes.data(), result.bytes.size());
            d["rows_changed"] = result.rowsChanged;
            d["moved_pixels"] = result.movedPixels;
            d["filled_cells"] = result.filledCells;
            d["partial_alpha"] = result.partialAlpha;
            return d;
        },
        py::arg("width"), py::arg("height"), py::arg("indexed"), py::arg("data"),
        py::arg("palette_rgb"), py::arg("palette_alpha"), py::arg("kind"), py::arg("palette"),
        py::arg("palette_number"), py::arg("template"), py::arg("template_folder"),
        py::arg("align"), py::arg("nearest"), py::arg("alpha_threshold"));

    m.def(
        "parse_palette",
        [](const py::bytes& data, const std::string& format) {
            const std::string bytes = data;
            // Starts as a failure, so that a format matching none of the branches below becomes
            // this ValueError.
            Result<PaletteColours> colours = Status::Failure("unknown palette format");
            {
                py::gil_scoped_release unlocked;
                // spl and png are parsed from their own binary layouts, the other three as palette
                // text through ParsePaletteText.
                if (format == "spl") {
                    colours = PaletteFileColours(bytes);
                } else if (format == "png") {
                    colours = PngPaletteColours(bytes);
                } else if (format == "gpl") {
                    colours = ParsePaletteText(PaletteFormat::Gimp, bytes);
                } else if (format == "pal") {
                    colours = ParsePaletteText(PaletteFormat::Jasc, bytes);
                } else if (format == "act") {
                    colours = ParsePaletteText(PaletteFormat::Adobe, bytes);
                }
            }
            if (!colours) throw py::value_error(colours.status().reason());
            return RgbBytes(*colours);
        },
        py::arg("data"), py::arg("format"),
        "The 768 RGB bytes of a palette in one of the formats spl, gpl, pal, act, png.");

    m.def(
        "palette_format_of",
        [](const py::bytes& head, const std::string& name) -> std::optional<std::string> {
            // Returns None when neither the head of the data nor the name identifies a palette
            // format.
            const std::optional<PaletteFormat> format = PaletteFormatOf(std::string(head), name);
            if (!format) return std::nullopt;
            switch (*format) {
                case PaletteFormat::Gimp:
                    return "gpl";
                case PaletteFormat::Jasc:
                    return "pal";
                case PaletteFormat::Adobe:
                    return "act";
                // Png breaks out of the switch and returns after it, so every path through the
                // function returns a string.
                case PaletteFormat::Png:
                    break;
            }
            return "png";
        },
        py::arg("head"), py::arg("name"));

    // Encodes 768 RGB bytes in a palette format; png is not offered here, although parse_palette
    // reads it.
    m.def(
        "palette_bytes",
        [](const py::bytes& rgb, const std::string& format, const std::string& name,
           const std::optional<py::bytes>& like) {
            const PaletteColours colours = ColoursFrom(rgb);
            if (format == "gpl") return py::bytes(GimpPaletteText(colours, name));
            if (format == "pal") return py::bytes(JascPaletteText(colours));
            if (format == "act") return py::bytes(AdobeColourTable(colours));
            if (format == "spl") {
                // For spl, like, when given, is handed to PaletteFileOf with the colours; without
                // it an empty string is passed.
                return py::bytes(PaletteFileOf(colours, like ? std::string(*like) : std::string()));
            }
            throw py::value_error("unknown palette format '" + format + "' (spl, gpl, pal, act)");
        },
        py::arg("rgb"), py::arg("format"), py::arg("name"), py::arg("like"));

    m.def(
        "write_swatch",
        [](const std::string& path, const py::bytes& rgb) {
            // The colours are read while the GIL is held; only the write runs without it.
            const PaletteColours colours = ColoursFrom(rgb);
            Status written;
            {
                py::gil_scoped_release unlocked;
                written = WritePaletteSwatch(path.c_str(), colours, Durability::OnDisk);
            }
            if (!written) {
                // A plain OSError carrying the write's reason as text, with no errno or filename
                // set.
                PyErr_SetString(PyExc_OSError, written.reason().c_str());
                throw py::error_already_set();
            }
        },
        py::arg("path"), py::arg("rgb"));

    m.def(
        "read_header",
        [](const py::bytes& data) {
            const std::string bytes = data;
            TilHeaderValues header;
            ReadError error;
            // Reads only a header; ReadHeaderBytes reports a failure through the same ReadError
            // that Raise maps for whole files.
            if (!ReadHeaderBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                 &header, &error)) {
                Raise(error);
            }
            return HeaderDict(header);
        },
        py::arg("data"));

    m.def(
        "decode_bytes",
        [](const py::buffer& data, std::optional<std::string> folder,
           std::optional<py::bytes> palette, int align) {
            // Accepts any object that exposes a buffer, such as bytes, bytearray or memoryview;
            // view holds the export while the decoder reads ptr without the GIL.
            const py::buffer_info view = data.request();
            const PaletteChoice choice = Choice(std::move(folder), std::move(palette));
            DecodedTil picture;
            ReadError error;
            bool ok = false;
            {
                py::gil_scoped_release unlocked;
                // The length in bytes is size times itemsize, so a buffer with wider items is read
                // as its raw bytes.
                ok = DecodeBytes(static_cast<const std::uint8_t*>(view.ptr),
                                 static_cast<std::size_t>(view.size * view.itemsize), choice,
                                 AlignArgument(align), &picture, &error);
            }
            if (!ok) Raise(error);
            return PictureDict(picture);
        },
        py::arg("data"), py::arg("folder"), py::arg("palette"), py::arg("align"));

    m.def(
        "decode_path",
        [](const std::string& path, std::optional<py::bytes> palette, int align) {
            // The numbered palette file is looked for beside the file itself.
            const PaletteChoice choice = Choice(std::nullopt, std::move(palette));
            DecodedTil picture;
            ReadError error;
            bool ok = false;
            {
                py::gil_scoped_release unlocked;
                ok = DecodePath(path, choice, AlignArgument(align), &picture, &error);
            }
            if (!ok) Raise(error);
            return PictureDict(picture);
        },
        py::arg("path"), py::arg("palette"), py::arg("align"));

    m.def(
        "widen_rgb565",
        [](const py::bytes& values) {
            const std::string in = values;
            // Three output bytes per two input bytes; an odd last byte is left out, so 5 input
            // bytes give 6 output bytes.
            std::string out(in.size() / 2 * 3, '\0');
            {
                py::gil_scoped_release unlocked;
                // Pixel i/2 is built from bytes i and i+1 and lands at out[i/2*3]: the pair at
                // bytes 2 and 3 fills bytes 3 to 5.
                for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
                    const Rgb c = Colour16(static_cast<std::uint8_t>(in[i]),
                                           static_cast<std::uint8_t>(in[i + 1]));
                    out[i / 2 * 3] = static_cast<char>(c.r);
                    out[i / 2 * 3 + 1] = static_cast<char>(c.g);
                    out[i / 2 * 3 + 2] = static_cast<char>(c.b);
                }
            }
            return py::bytes(out);
        },
        py::arg("values"),
        "RGB bytes of 16-bit pixels (two bytes each, low byte first) as the viewer shows them.");

    m.def(
        "palette_rgb",
        [](const py::bytes& indices, const py::bytes& palette) {
            const std::string in = indices;
            const std::string colours = palette;
            // An index is at most 255, so entry + 2 is at most 767, inside the 768 bytes checked
            // here.
            if (colours.size() != 768) throw py::value_error("a palette is 768 bytes");
            std::string out(in.size() * 3, '\0');
            {
                py::gil_scoped_release unlocked;
                // Each index picks its three bytes at 3 times the index: index 2 copies palette
                // bytes 6, 7 and 8.
                for (std::size_t i = 0; i < in.size(); ++i) {
                    const std::size_t entry = 3 * static_cast<std::uint8_t>(in[i]);
                    out[3 * i] = colours[entry];
                    out[3 * i + 1] = colours[entry + 1];
                    out[3 * i + 2] = colours[entry + 2];
                }
            }
            return py::bytes(out);
        },
        py::arg("indices"), py::arg("palette"),
        "RGB bytes of palette indices through a 768-byte palette.");
}
