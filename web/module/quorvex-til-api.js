// The module's JavaScript face, appended to the emscripten output so that quorvex-til.js is one ES
// module: loadCodec() and the codec object it gives. Bytes go into module memory by _malloc and a
// copy, results come out as copies that JavaScript owns: a view into module memory goes stale
// when the memory grows, so none is handed out. Field and buffer numbers: see web_exports.cpp.

const ALIGN_MODES = { left: 0, x: 1, right: 2 };
const FIELD = { type: 0, sub: 1, width: 2, height: 3, paletted: 4, thumbnailWidth: 5, thumbnailHeight: 6 };
const BUFFER = { rgba: 0, indices: 1, palette: 2, bytes: 3, error: 4, paletteFile: 5, thumbnail: 6 };
const utf8 = new TextDecoder();
const utf8Encoder = new TextEncoder();

function asBytes(value, what) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) {
    return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  }
  throw new TypeError(`${what} must be a Uint8Array, an ArrayBuffer or a typed array`);
}

function alignMode(align) {
  if (align === undefined) return ALIGN_MODES.x;
  if (!Object.hasOwn(ALIGN_MODES, align)) {
    throw new Error(`unknown align '${align}' (left, x or right)`);
  }
  return ALIGN_MODES[align];
}

class TilCodec {
  #m;

  constructor(module) {
    this.#m = module;
  }

  // Copies `bytes` into module memory; the pointer is freed by #release. A zero-byte input still
  // gets a pointer of its own.
  #copyIn(bytes) {
    const pointer = this.#m._malloc(Math.max(bytes.length, 1)) >>> 0;
    if (pointer === 0) throw new Error('no memory for the bytes given');
    this.#m.HEAPU8.set(bytes, pointer);
    return pointer;
  }

  #release(pointers) {
    for (const pointer of pointers) if (pointer) this.#m._free(pointer);
  }

  #buffer(result, which) {
    const pointer = this.#m._qtil_buffer(result, which) >>> 0;
    const size = this.#m._qtil_buffer_size(result, which) >>> 0;
    if (pointer === 0) return null;
    return { pointer, size };
  }

  #text(result, which) {
    const at = this.#buffer(result, which);
    if (at === null || at.size === 0) return '';
    return utf8.decode(this.#m.HEAPU8.subarray(at.pointer, at.pointer + at.size));
  }

  // A view of a buffer of the result in module memory, as a Uint8Array (or `Type`): valid only
  // until the memory grows or the result is freed.
  #view(result, which, Type = Uint8Array) {
    const at = this.#buffer(result, which);
    if (at === null) return null;
    return new Type(this.#m.HEAPU8.buffer, at.pointer, at.size);
  }

  // A copy of a buffer of the result that JavaScript owns.
  #copyOut(result, which, Type = Uint8Array) {
    return this.#view(result, which, Type)?.slice() ?? null;
  }

  // Runs `call` with the pointers of `inputs` (null stays 0), throws the codec's reason when it
  // fails, hands the result to `read`, and frees everything.
  #run(inputs, call, read) {
    const pointers = [];
    try {
      for (const input of inputs) pointers.push(input === null ? 0 : this.#copyIn(input));
      const result = call(pointers) >>> 0;
      try {
        const error = this.#text(result, BUFFER.error);
        if (error !== '') throw new Error(error);
        return read(result);
      } finally {
        this.#m._qtil_free(result);
      }
    } finally {
      this.#release(pointers);
    }
  }

  #header(result) {
    const field = (name) => this.#m._qtil_field(result, FIELD[name]);
    const paletteFile = this.#text(result, BUFFER.paletteFile);
    return {
      type: field('type'),
      sub: field('sub'),
      width: field('width'),
      height: field('height'),
      paletteFile: paletteFile === '' ? null : paletteFile,
    };
  }

  // The inputs of a decode: a file longer than the codec takes is not copied in; its length
  // alone is passed, and refused.
  #decodeInputs(bytes, options) {
    const file = asBytes(bytes, 'the file');
    const palette = options.palette == null ? null : asBytes(options.palette, 'palette');
    const copied = file.length > this.#m._qtil_max_file_bytes() ? null : file;
    return { inputs: [copied, palette], length: file.length, align: alignMode(options.align) };
  }

  // The header of a .til file: {type, sub, width, height, paletteFile}, the last the name of the
  // palette file a sprite-spl picture takes its colours from ('7.spl'), else null.
  header(bytes) {
    const whole = asBytes(bytes, 'the file');
    // Its start holds the header; its end and length tell a file of another kind.
    const file = whole.subarray(0, this.#m._qtil_header_bytes());
    const tail = whole.subarray(Math.max(0, whole.length - this.#m._qtil_tail_bytes()));
    return this.#run(
      [file, tail],
      ([p, t]) => this.#m._qtil_header(p, file.length, t, tail.length, whole.length),
      (result) => this.#header(result),
    );
  }

  #decode(bytes, options, read) {
    const { inputs, length, align } = this.#decodeInputs(bytes, options);
    const palette = inputs[1];
    return this.#run(
      inputs,
      ([p, pal]) =>
        this.#m._qtil_decode(p, length, pal, palette ? palette.length : 0, palette ? 1 : 0, align),
      read,
    );
  }

  // The picture of a decode result, its arrays made by `array(result, buffer, Type)`.
  #picture(result, array) {
    const { type, sub, width, height } = this.#header(result);
    const picture = {
      width,
      height,
      type,
      sub,
      rgba: array(result, BUFFER.rgba, Uint8ClampedArray) ?? new Uint8ClampedArray(0),
    };
    if (this.#m._qtil_field(result, FIELD.paletted)) {
      picture.indices = array(result, BUFFER.indices, Uint8Array) ?? new Uint8Array(0);
      picture.palette = array(result, BUFFER.palette, Uint8Array);
    }
    return picture;
  }

  // The picture: {width, height, type, sub, rgba} (rgba a Uint8ClampedArray, the cells no row of
  // a sprite covers transparent, every other cell opaque), plus indices and palette (768 bytes,
  // red, green, blue) for the paletted kinds. The arrays are the caller's own.
  decode(bytes, options = {}) {
    return this.#decode(bytes, options, (result) =>
      this.#picture(result, (r, which, Type) => this.#copyOut(r, which, Type)));
  }

  // As decode, without copying the pixels out of module memory: calls `use(picture)` with arrays
  // that are views into module memory and returns what it returns. The views are valid only
  // while `use` runs, and only as long as it calls nothing of the codec: draw or copy from them
  // there (say into an ImageData), never keep them.
  decodeView(bytes, options, use) {
    if (typeof use !== 'function') throw new TypeError('decodeView needs a function to call');
    return this.#decode(bytes, options ?? {}, (result) =>
      use(this.#picture(result, (r, which, Type) => this.#view(r, which, Type))));
  }

  // A thumbnail of the picture no larger than `size` (default 128) on its longer side:
  // {width, height, type, sub, thumbnail: {width, height, rgba}} (width and height the picture's,
  // thumbnail null for an empty picture). A picture that fits is its own thumbnail; a larger one is
  // scaled down by area averages, as tilconv --thumbnail scales it. Only the thumbnail's pixels
  // leave module memory.
  thumbnail(bytes, options = {}) {
    const size = options.size ?? 128;
    if (!Number.isInteger(size) || size < 1 || size > 0xffffffff) {
      throw new Error('size must be a whole number from 1');
    }
    const { inputs, length, align } = this.#decodeInputs(bytes, options);
    const palette = inputs[1];
    return this.#run(
      inputs,
      ([p, pal]) => this.#m._qtil_thumbnail(p, length, pal, palette ? palette.length : 0,
        palette ? 1 : 0, align, size),
      (result) => {
        const { type, sub, width, height } = this.#header(result);
        const rgba = this.#copyOut(result, BUFFER.thumbnail, Uint8ClampedArray);
        const thumbnail = rgba === null ? null : {
          width: this.#m._qtil_field(result, FIELD.thumbnailWidth),
          height: this.#m._qtil_field(result, FIELD.thumbnailHeight),
          rgba,
        };
        return { width, height, type, sub, thumbnail };
      },
    );
  }

  // The bytes of the TGA file tilconv writes for the file with these options.
  toTga(bytes, options = {}) {
    const { inputs, length, align } = this.#decodeInputs(bytes, options);
    const palette = inputs[1];
    return this.#run(
      inputs,
      ([p, pal]) =>
        this.#m._qtil_to_tga(p, length, pal, palette ? palette.length : 0, palette ? 1 : 0, align),
      (result) => this.#copyOut(result, BUFFER.bytes),
    );
  }

  // A .til file made of a picture (width x height x 4 bytes of red, green, blue and alpha) by
  // the rules of tilconv -f til: against the original `like` (its kind, palette and unchanged
  // rows), or as a new file of `kind` ('paletted', 'rgb565', 'sprite', 'sprite-spl' with
  // `paletteNumber`). `palette`: a palette file's bytes the colours are matched against (the
  // palette of a sprite-spl original); `align`: the alignment the picture was exported with;
  // `nearest`: colours off the palette take the nearest entry; `alphaThreshold` (1 to 255): the
  // alpha that counts as covered.
  encode(rgba, width, height, options = {}) {
    const pixels = asBytes(rgba, 'rgba');
    for (const [name, value] of [['width', width], ['height', height]]) {
      if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) {
        throw new Error(`${name} must be a whole number from 0`);
      }
    }
    const { like, kind, palette, paletteNumber, nearest, alphaThreshold } = options;
    if ((like == null) === (kind == null)) throw new Error('encode needs one of like or kind');
    if (kind === 'sprite-spl' && paletteNumber == null) {
      throw new Error("kind 'sprite-spl' needs paletteNumber");
    }
    if (paletteNumber != null && kind !== 'sprite-spl') {
      throw new Error("paletteNumber goes with kind 'sprite-spl'");
    }
    if (paletteNumber != null &&
        (!Number.isInteger(paletteNumber) || paletteNumber < 0 || paletteNumber > 2147483646)) {
      throw new Error('paletteNumber must be a whole number from 0 to 2147483646');
    }
    if (alphaThreshold != null &&
        (!Number.isInteger(alphaThreshold) || alphaThreshold < 1 || alphaThreshold > 255)) {
      throw new Error('alphaThreshold must be a whole number from 1 to 255');
    }
    const align = alignMode(options.align);
    const likeBytes = like == null ? null : asBytes(like, 'like');
    // An original longer than the codec takes is passed by its length alone, and refused.
    const likeCopied = likeBytes && likeBytes.length > this.#m._qtil_max_file_bytes() ?
      new Uint8Array(0) : likeBytes;
    const paletteBytes = palette == null ? null : asBytes(palette, 'palette');
    const kindBytes = utf8Encoder.encode(`${kind ?? ''}\0`);
    return this.#run(
      [pixels, likeCopied, paletteBytes, kindBytes],
      ([p, l, pal, k]) =>
        this.#m._qtil_encode(p, pixels.length, width, height, l, likeBytes ? likeBytes.length : 0,
          likeBytes ? 1 : 0, k, pal, paletteBytes ? paletteBytes.length : 0, paletteBytes ? 1 : 0,
          paletteNumber ?? 0, align, nearest ? 1 : 0, alphaThreshold ?? 0),
      (result) => this.#copyOut(result, BUFFER.bytes) ?? new Uint8Array(0),
    );
  }
}

// Loads the codec (its .wasm beside this file); `moduleOptions` go to emscripten's module
// factory (say wasmBinary, or locateFile for a .wasm kept elsewhere).
export async function loadCodec(moduleOptions = {}) {
  const options = { ...moduleOptions };
  // Node's fetch reads no file: URL, so there the .wasm beside this file is read from the disk.
  if (runsInNode && !options.wasmBinary && !options.locateFile && !options.instantiateWasm) {
    options.wasmBinary = require('node:fs').readFileSync(new URL('quorvex-til.wasm', import.meta.url));
  }
  return new TilCodec(await createQuorvexTil(options));
}
