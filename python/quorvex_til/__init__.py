"""The .til pictures of the game Quorvex in Python scripts.

    import quorvex_til
    til = quorvex_til.open("gem.til")           # the whole picture, decoded
    til.kind, til.size, til.pixel(3, 2)         # "sprite", (48, 40), a palette index
    quorvex_til.read_header("gem.til").size     # the header alone

A picture is decoded by the same codec as the viewer's: the same pixels, palette, sprite coverage
and row placements. The palette of a sprite whose colours lie in a numbered palette file
("N.spl") is looked for beside the .til file, unless a palette is given.

Importing the package also makes .til a format Pillow knows, when Pillow is installed:
Image.open("x.til") and Image.save("y.til") (see quorvex_til.TilImagePlugin).

Errors are exceptions that carry the codec's reason: TilError (an OSError) for a file that cannot
be read, PictureTooLargeError for a header announcing more than MAX_PIXELS pixels (refused before
anything is decoded), PaletteNotFoundError (also a FileNotFoundError) for a missing palette file, whose name is in its
palette_file attribute.
"""

import errno as _errno
import importlib.util as _importlib_util
import os as _os
import stat as _stat
from typing import NamedTuple as _NamedTuple

from . import _codec
from ._codec import (ALIGNMENTS, EncodeError, KINDS, MAX_PIXELS, PaletteNotFoundError,
                     PictureTooLargeError, TilError)

__all__ = [
    "ALIGNMENTS", "KINDS", "MAX_PIXELS", "EncodeError", "Header", "PaletteNotFoundError",
    "PALETTE_FORMATS", "PictureTooLargeError", "Row", "Til", "TilError", "encode", "open",
    "read_header", "read_palette", "save", "write_palette",
]

# KINDS: the four kinds of .til file, in the words tilconv uses for them ("paletted", "rgb565",
# "sprite", "sprite-spl"); ALIGNMENTS: how rows of a sprite are placed, as the viewer's "<", "x"
# and ">" buttons place them ({"left": 0, "offset": 1, "right": 2}). Both come from the codec.

# A palette file: 8 bytes that are not read, then 256 entries of 4 bytes.
PALETTE_FILE_BYTES = 1032

_HEADER_BYTES = 26


class Row(_NamedTuple):
    """Where one row of a sprite landed: its first column (negative when it starts left of the
    picture), the record's distance from the right edge, and its number of pixels."""
    x_start: int
    start_from_right: int
    pixel_count: int


class Header:
    """The header of a .til file: its type, sub, kind, width and height, and where its palette
    lies (palette_reference: the palette block's offset, or the palette number N of a sprite whose
    colours lie in the file palette_name, "N+1.spl")."""

    def __init__(self, values):
        self.type = values["type"]
        self.sub = values["sub"]
        self.kind = values["kind"]
        self.width = values["width"]
        self.height = values["height"]
        self.palette_reference = values["palette_reference"]
        self.palette_name = values["palette_name"] or None
        self.file_size = values["file_size"]

    @property
    def size(self):
        return (self.width, self.height)

    @property
    def palette_number(self):
        """N of a sprite whose palette lies in a palette file; None for the other kinds."""
        if self.kind != "sprite-spl":
            return None
        n = self.palette_reference
        return n - (1 << 32) if n >= 1 << 31 else n

    def __repr__(self):
        return (f"<{type(self).__name__} {self.kind} {self.width}x{self.height} "
                f"type={self.type} sub={self.sub}>")


class Til(Header):
    """A decoded .til picture.

    pixels: width x height palette indices, row after row from the top; for the rgb565 kind
    width x height 16-bit values, two bytes each, low byte first.
    palette: 768 bytes, red, green and blue of the 256 entries (None for rgb565).
    coverage: sprites only, one byte a cell, 1 where a row covers it and 0 elsewhere.
    rows: sprites only, a Row for each row, placed in the alignment `align`.
    transparency: 0 when palette index 0 marks exactly the uncovered cells of a sprite (some cell
    is uncovered and no covered one shows index 0), else None.
    palette_file: the palette file the colours came from, when they came from one.
    """

    def __init__(self, values):
        super().__init__(values)
        self.align = {v: k for k, v in ALIGNMENTS.items()}[values["align"]]
        self.palette = values["palette"]
        self.palette_file = values["palette_file"]
        self.pixels = values["pixels"]
        self.coverage = values["coverage"]
        self.rows = None if values["rows"] is None else [Row(*r) for r in values["rows"]]
        self.transparency = values["transparency"]

    def _offset(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) lies outside the {self.width} x {self.height} "
                             "picture")
        return y * self.width + x

    def pixel(self, x, y):
        """The stored value of pixel (x, y): a palette index, or a 16-bit value for rgb565."""
        i = self._offset(x, y)
        if self.kind == "rgb565":
            return self.pixels[2 * i] | self.pixels[2 * i + 1] << 8
        return self.pixels[i]

    def colour(self, x, y):
        """(red, green, blue) of pixel (x, y) as the viewer shows it."""
        i = self._offset(x, y)
        if self.kind == "rgb565":
            return tuple(_codec.widen_rgb565(self.pixels[2 * i:2 * i + 2]))
        p = self.palette[3 * self.pixels[i]:3 * self.pixels[i] + 3]
        return (p[0], p[1], p[2])

    def image(self):
        """The picture as a Pillow image, as Image.open gives it: mode "P" with the palette (and
        info["transparency"] = 0 when index 0 marks the uncovered cells), or "RGB"."""
        from PIL import Image
        if self.kind == "rgb565":
            im = Image.frombytes("RGB", self.size, self.rgb())
        else:
            im = Image.frombytes("P", self.size, self.pixels)
            im.putpalette(self.palette)
        im.info.update(type=self.type, sub=self.sub, kind=self.kind,
                       palette_number=self.palette_number, palette_file=self.palette_file)
        if self.transparency is not None:
            im.info["transparency"] = self.transparency
        return im

    def rgb(self):
        """The whole picture as red, green, blue bytes, as the viewer shows it."""
        if self.kind == "rgb565":
            return _codec.widen_rgb565(self.pixels)
        return _codec.palette_rgb(self.pixels, self.palette)


def _alignment(align):
    if align in ALIGNMENTS:
        return ALIGNMENTS[align]
    if align in (0, 1, 2) and not isinstance(align, bool):
        return align
    raise ValueError(f"unknown alignment {align!r} (left, offset or right)")


def _read_file(path, size=-1):
    """Up to `size` bytes (with -1, all) of the regular file `path`. As the codec opens files,
    opening never waits: a pipe or a device is refused (OSError EINVAL, "not a regular file"),
    and so is a folder (IsADirectoryError); a pipe would otherwise wait for a writer for ever."""
    fd = _os.open(path, _os.O_RDONLY | _os.O_NONBLOCK | _os.O_CLOEXEC)
    try:
        mode = _os.fstat(fd).st_mode
        if _stat.S_ISDIR(mode):
            raise IsADirectoryError(_errno.EISDIR, _os.strerror(_errno.EISDIR), _os.fspath(path))
        if not _stat.S_ISREG(mode):
            raise OSError(_errno.EINVAL, "not a regular file", _os.fspath(path))
    except BaseException:
        _os.close(fd)
        raise
    with _os.fdopen(fd, "rb") as f:
        return f.read(size)


def _palette_bytes(palette):
    """The bytes of a palette given as a file name or as a palette file's bytes."""
    if palette is None:
        return None
    if isinstance(palette, (bytes, bytearray, memoryview)):
        return bytes(palette)
    return _read_file(palette, PALETTE_FILE_BYTES)


def _is_path(source):
    return isinstance(source, (str, _os.PathLike))


def read_header(source):
    """The Header of a .til file given by name, as bytes, or as a binary file object (read from
    its current position). Reads 26 bytes. Raises TilError for a type that is not a picture and
    PictureTooLargeError for more than MAX_PIXELS pixels."""
    if _is_path(source):
        data = _read_file(source, _HEADER_BYTES)
    elif isinstance(source, (bytes, bytearray, memoryview)):
        data = bytes(source[:_HEADER_BYTES])
    else:
        data = source.read(_HEADER_BYTES)
    return Header(_codec.read_header(data))


def open(source, palette=None, align="offset"):  # noqa: A001 (the package's own open)
    """Decodes a .til file given by name or as bytes and returns a Til.

    palette: a palette file's name or bytes used for every paletted kind, as the viewer's
    "Set pall..." does; None: a sprite-spl file's numbered palette file is looked for beside it
    (with bytes there is nowhere to look, so it must be given).
    align: "left", "offset" (the viewer's start-up mode) or "right", or 0, 1, 2.
    """
    mode = _alignment(align)
    given = _palette_bytes(palette)
    if _is_path(source):
        return Til(_codec.decode_path(_os.fspath(source), given, mode))
    return Til(_codec.decode_bytes(source, None, given, mode))


def _picture_fields(picture):
    """(width, height, indexed, data, palette RGB, palette alpha) of a Til or a Pillow image, as
    the import reads a PNG file: indices with their own palette, or RGBA."""
    if isinstance(picture, Til):
        if picture.kind == "rgb565":
            rgb = picture.rgb()
            rgba = bytearray(len(rgb) // 3 * 4)
            for c in range(3):
                rgba[c::4] = rgb[c::3]
            rgba[3::4] = b"\xff" * (len(rgb) // 3)
            return picture.width, picture.height, False, bytes(rgba), None, None
        # A sprite's coverage goes with it when index 0 marks exactly the uncovered cells;
        # otherwise the original, given as the template, keeps the rows' coverage.
        alpha = b"\x00" if picture.transparency == 0 else None
        return (picture.width, picture.height, True, picture.pixels, picture.palette, alpha)
    picture.load()
    mode = picture.mode
    if mode == "P" and picture.palette is not None and picture.palette.mode in ("RGB", "RGBA"):
        palette = bytes(picture.getpalette("RGB") or [])
        transparency = picture.info.get("transparency")
        if isinstance(transparency, int):
            alpha = bytes(0 if i == transparency else 255 for i in range(transparency + 1))
        elif isinstance(transparency, bytes):
            alpha = transparency
        else:
            alpha = None
        return picture.width, picture.height, True, picture.tobytes(), palette, alpha
    if mode != "RGBA":
        picture = picture.convert("RGBA")
    return picture.width, picture.height, False, picture.tobytes(), None, None


def encode(picture, kind=None, palette=None, palette_number=None, template=None, align="offset",
           nearest=False, alpha_threshold=None):
    """The bytes of a .til file of `picture` (a Pillow image or a Til), made as tilconv -f til
    makes them.

    template: the original .til file (its name or bytes): it gives the kind, the palette, the
    palette number, the bytes no reader looks at and every row the picture leaves unchanged, so
    an unchanged picture gives the original back byte for byte (for files in the canonical
    layout). align: the alignment the picture was shown in.
    kind: without a template, "paletted", "rgb565", "sprite" or "sprite-spl" (default: the kind a
    picture opened from a .til file had, else "paletted" for mode "P" and "rgb565" otherwise).
    palette: a palette file's name or bytes, the colours the picture is matched against; default:
    the template's, else the picture's own (mode "P").
    palette_number: N of a sprite-spl file (its palette file is named after N + 1).
    Colours are strict: one that is not in the palette raises EncodeError, unless nearest=True
    maps it to the nearest entry (squared RGB distance). Alpha other than 0 and 255 raises
    EncodeError unless alpha_threshold says where covered begins.
    """
    width, height, indexed, data, palette_rgb, palette_alpha = _picture_fields(picture)
    folder = None
    template_bytes = None
    if template is not None:
        if _is_path(template):
            template_bytes = _read_file(template)
            folder = _os.path.dirname(_os.fspath(template))
        else:
            template_bytes = bytes(template)
        if kind is not None:
            raise ValueError("a template gives the kind: do not give kind as well")
        kind = ""
    elif kind is None:
        kind = _default_kind(picture)
    if palette_number is None:
        palette_number = (_info(picture).get("palette_number") or 0) if kind == "sprite-spl" else 0
    result = _codec.encode(width, height, indexed, data, palette_rgb, palette_alpha, kind,
                           _palette_bytes(palette), palette_number, template_bytes, folder,
                           _alignment(align), bool(nearest), alpha_threshold)
    return result["bytes"]


def _info(picture):
    if isinstance(picture, Til):
        return {"kind": picture.kind, "palette_number": picture.palette_number}
    return getattr(picture, "info", {}) or {}


def _default_kind(picture):
    kind = _info(picture).get("kind")
    if kind in KINDS:
        return kind
    return "paletted" if getattr(picture, "mode", "") == "P" else "rgb565"


def save(picture, path, **options):
    """Writes encode(picture, **options) to `path`, whole or not at all: the file takes its name
    only once it is complete and on the disk, so a failure leaves an older file at `path` as it
    was (and a file it replaces keeps its permissions). Raises OSError when it cannot be written."""
    _codec.write_file(_os.fspath(path), encode(picture, **options))


# The palette formats: the game's palette file, a GIMP palette, a JASC-PAL file, an Adobe colour
# table, and a PNG (read: an indexed PNG's palette; written: the swatch, 16 x 16 cells of 8 x 8).
PALETTE_FORMATS = ("spl", "gpl", "pal", "act", "png")

# A palette file in any of those formats is at most this long; a longer one is refused unread.
_PALETTE_FORMAT_BYTES = 1 << 20


def _palette_format(data, name, format):
    if format is not None:
        if format not in PALETTE_FORMATS:
            raise ValueError(f"unknown palette format {format!r} ({', '.join(PALETTE_FORMATS)})")
        return format
    told = _codec.palette_format_of(bytes(data[:16]), name)
    if told is not None:
        return told
    base = _os.path.basename(name)
    if base.lower().endswith(".spl") or base.lower().startswith("pal."):
        return "spl"
    raise ValueError("cannot tell the palette format of " + (name or "the bytes given") +
                     ": give format= (" + ", ".join(PALETTE_FORMATS) + ")")


def read_palette(source, format=None):  # noqa: A002 (the format's name, as tilconv -f)
    """The 256 colours of a palette, as (red, green, blue) tuples in index order.

    source: a file's name or its bytes. format: "spl" (the game's palette file, .spl or pal.*),
    "gpl" (GIMP), "pal" (JASC-PAL), "act" (Adobe colour table) or "png" (an indexed PNG's own
    palette); None: told by the content, else by the name. A palette must hold exactly 256
    entries; anything else raises ValueError naming the line or byte that is wrong."""
    if _is_path(source):
        name = _os.fspath(source)
        data = _read_file(name, _PALETTE_FORMAT_BYTES + 1)
    else:
        name = ""
        data = bytes(source)
    if len(data) > _PALETTE_FORMAT_BYTES:
        raise ValueError(f"a palette file is at most {_PALETTE_FORMAT_BYTES} bytes")
    if not data:
        raise ValueError("an empty file, not a palette")
    rgb = _codec.parse_palette(data, _palette_format(data, name, format))
    return [tuple(rgb[i:i + 3]) for i in range(0, 768, 3)]


def write_palette(path, colours, format=None, like=None):  # noqa: A002
    """Writes 256 colours (red, green, blue) to `path`, whole or not at all, in `format` ("spl",
    "gpl", "pal", "act", or "png" for the swatch; None: told by the name's ending, .spl, .gpl,
    .pal, .act, .png). A palette file (spl) takes the bytes that readers skip from `like` (an
    existing palette file's name or bytes), else zero. The GIMP palette is named after the file."""
    name = _os.fspath(path)
    if format is None:
        ending = _os.path.splitext(name)[1].lower().lstrip(".")
        if ending not in PALETTE_FORMATS:
            raise ValueError(f"cannot tell the palette format of {name}: give format= (" +
                             ", ".join(PALETTE_FORMATS) + ")")
        format = ending  # noqa: A001
    elif format not in PALETTE_FORMATS:
        raise ValueError(f"unknown palette format {format!r} ({', '.join(PALETTE_FORMATS)})")
    entries = list(colours)
    if len(entries) != 256:
        raise ValueError(f"{len(entries)} colours; a palette has exactly 256")
    rgb = bytearray()
    for entry in entries:
        red, green, blue = entry
        rgb += bytes((red, green, blue))  # ValueError for a value outside 0..255
    if format == "png":
        _codec.write_swatch(name, bytes(rgb))
        return
    like_bytes = None
    if like is not None:
        like_bytes = _read_file(like, _PALETTE_FORMAT_BYTES) if _is_path(like) else bytes(like)
    stem = _os.path.splitext(_os.path.basename(name))[0]
    _codec.write_file(name, _codec.palette_bytes(bytes(rgb), format, stem, like_bytes))


def _decode(data, folder, palette, align):
    """For the Pillow plugin: bytes of a file whose numbered palette file lies in `folder`."""
    return Til(_codec.decode_bytes(data, folder, _palette_bytes(palette), _alignment(align)))


# Pillow is optional: without it the package reads and writes .til files all the same.
if _importlib_util.find_spec("PIL") is not None:
    from . import TilImagePlugin  # noqa: F401,E402 (registers .til with Pillow)
