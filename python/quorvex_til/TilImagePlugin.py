"""Pillow plugin for the .til pictures of the game Quorvex; registered when quorvex_til is imported.

    import quorvex_til
    from PIL import Image
    im = Image.open("gem.til")       # reads the 26-byte header only
    im.mode, im.size, im.info        # "P" (or "RGB" for rgb565), (w, h), the header values
    im.getpixel((3, 2))              # decodes the whole picture, once

Paletted kinds open in mode "P" with their palette, the 16-bit kind in mode "RGB" with the colours
the viewer shows. info holds "type", "sub", "kind", "palette_number" and "palette_file" (the
numbered palette file a sprite-spl picture takes its colours from, looked for beside the .til
file when the picture is opened); after loading, a sprite whose uncovered cells are exactly the
cells showing palette index 0 has info["transparency"] = 0, as tilconv --transparent decides.

    im.save("new.til", template="gem.til")   # through the encoder, strict about colours

Saving takes the options of quorvex_til.encode: template, kind, palette, palette_number, align,
nearest, alpha_threshold. A colour that is not in the palette raises quorvex_til.EncodeError
before anything is written. A save to a file name (a .til name, or format="QUORVEX_TIL") goes
through quorvex_til.save: the file is written whole or not at all, so saving over the picture's
own original (im.save("gem.til", template="gem.til")) or over any other file keeps that file as
it was when the save fails. (Pillow itself empties a file it saves to before any format's code
runs; for .til names the plugin takes the save over before that.) A save into a file object the
caller opened goes the usual way; one whose template is that very file is refused, since opening
it for writing emptied it.

Opening reads only the header; a header announcing more than quorvex_til.MAX_PIXELS pixels is
refused at once (PictureTooLargeError), and a missing palette file raises PaletteNotFoundError
at once. The pixels are decoded on the first access.
"""

import functools
import io
import os

from PIL import Image, ImageFile, ImagePalette

import quorvex_til

FORMAT = "QUORVEX_TIL"
MIME = "image/x-quorvex-til"
_HEADER_BYTES = 26
# A picture read from a stream is held whole in memory (a row record may lie anywhere in the file);
# a longer stream is refused, as the format plugins of the image viewers refuse it.
_MAX_STREAM_BYTES = 1 << 28


def _accept(prefix):
    # Types 1 and 3 are pictures; the header has no other mark.
    return prefix[:2] in (b"\x01\x00", b"\x03\x00")


def _set_mode(im, mode):
    # Pillow 10.1 made the mode a read-only property over _mode.
    if isinstance(getattr(type(im), "mode", None), property):
        im._mode = mode
    else:
        im.mode = mode


class _Pending:
    """What the decoder needs and what it leaves for load_end: the picture, once decoded."""

    def __init__(self, path, folder):
        self.path = path  # the file's name, when it has one
        self.folder = folder
        self.til = None


class TilImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "Quorvex til picture"

    def _open(self):
        try:
            header = quorvex_til.read_header(self.fp.read(_HEADER_BYTES))
        except quorvex_til.PictureTooLargeError:
            raise
        except quorvex_til.TilError as error:
            # Not a picture this plugin reads: Pillow tries its other formats.
            raise SyntaxError(str(error)) from error
        path = self.filename or getattr(self.fp, "name", None)
        path = os.fspath(path) if isinstance(path, (str, os.PathLike)) and path else None
        folder = os.path.dirname(path) if path else None

        palette_file = None
        if header.kind == "sprite-spl":
            if folder is None:
                raise quorvex_til.PaletteNotFoundError(
                    f"the picture takes its colours from the palette file {header.palette_name}, "
                    "and a picture opened from bytes has no folder to look for it in (use "
                    "quorvex_til.open(data, palette=...).image())")
            palette_file = os.path.join(folder, header.palette_name)
            try:
                quorvex_til._read_file(palette_file, 0)
            except OSError as error:
                missing = quorvex_til.PaletteNotFoundError(
                    f"cannot open its palette file {palette_file}: {error.strerror}")
                missing.errno = error.errno
                missing.palette_file = palette_file
                raise missing from error

        self._size = header.size
        _set_mode(self, "RGB" if header.kind == "rgb565" else "P")
        self.info.update(type=header.type, sub=header.sub, kind=header.kind,
                         palette_number=header.palette_number, palette_file=palette_file)
        self._pending = _Pending(path, folder)
        if header.width == 0 or header.height == 0:
            self.tile = []
        else:
            self.tile = [("quorvex_til", (0, 0) + self.size, 0, (self._pending,))]

    def load_end(self):
        til = self._pending.til
        if til is None:
            return
        if til.palette is not None:
            self.palette = ImagePalette.raw("RGB", til.palette)
        if til.transparency is not None:
            self.info["transparency"] = til.transparency


_STREAM_PIECE = 1 << 20


def _read_stream(fd):
    """What an unnamed file object holds, a piece at a time up to the cap: a file object's
    read(n) may reserve all n bytes before it reads any."""
    pieces = []
    total = 0
    while True:
        piece = fd.read(_STREAM_PIECE)
        if not piece:
            return b"".join(pieces)
        total += len(piece)
        if total > _MAX_STREAM_BYTES:
            raise quorvex_til.TilError(
                f"the .til file is longer than the {_MAX_STREAM_BYTES} bytes a stream may have")
        pieces.append(piece)


class _TilDecoder(ImageFile.PyDecoder):
    # The codec reads the file itself: the row records of a sprite lie anywhere in it.
    _pulls_fd = True

    def decode(self, buffer):
        pending = self.args[0]
        if pending.path is not None:
            # A file with a name is read by the codec, no more of it than the picture needs.
            til = quorvex_til.open(pending.path)
        else:
            self.fd.seek(0)
            data = _read_stream(self.fd)
            til = quorvex_til._decode(data, pending.folder, None, "offset")
        pending.til = til
        if til.kind == "rgb565":
            self.set_as_raw(til.rgb(), "RGB")
        else:
            self.set_as_raw(til.pixels, "P")
        return -1, 0


# The save options, as quorvex_til.encode takes them.
_SAVE_OPTIONS = ("kind", "palette", "palette_number", "template", "align", "nearest",
                 "alpha_threshold")


def _save(im, fp, filename):
    options = {k: v for k, v in im.encoderinfo.items() if k in _SAVE_OPTIONS}
    _refuse_template_being_written(fp, options.get("template"))
    fp.write(quorvex_til.encode(im, **options))


def _refuse_template_being_written(fp, template):
    if not isinstance(template, (str, bytes, os.PathLike)):
        return
    try:
        written = os.fstat(fp.fileno())
        read = os.stat(template)
    except (OSError, AttributeError, ValueError, io.UnsupportedOperation):
        return
    if os.path.samestat(written, read):
        raise ValueError(
            f"the template {os.fsdecode(template)} is the file being written (opening it for "
            "writing empties it); save by name (im.save(path, template=...)) to "
            "replace a file only once the new one is complete")


def _saves_til_by_name(fp, format, params):
    if not isinstance(fp, (str, bytes, os.PathLike)) or params.get("save_all") or \
            params.get("append"):
        return False
    if format is not None:
        return format.upper() == FORMAT
    extension = os.path.splitext(os.fsdecode(fp))[1].lower()
    return extension == ".til" and Image.EXTENSION.get(extension) == FORMAT


_pillow_save = Image.Image.save


@functools.wraps(_pillow_save)
def _save_atomically(self, fp, format=None, **params):
    # Pillow opens a file it saves to for writing, and so empties it, before the format's save
    # runs: the template (often the very file) and the older file would be lost on any failure.
    # A .til save by name is written through the atomic output instead, and takes its name only
    # once complete.
    if not _saves_til_by_name(fp, format, params):
        return _pillow_save(self, fp, format, **params)
    self.encoderinfo = params
    options = {k: v for k, v in params.items() if k in _SAVE_OPTIONS}
    quorvex_til.save(self, os.fsdecode(fp), **options)
    return None


Image.Image.save = _save_atomically
Image.register_open(FORMAT, TilImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_decoder("quorvex_til", _TilDecoder)
Image.register_extension(FORMAT, ".til")
Image.register_mime(FORMAT, MIME)
