// The module's JavaScript face, appended to the emscripten output so that quorvex-til.js is one ES
// module: loadCodec() and the codec object it gives. Bytes go into module memory by _malloc and a
// copy, results come out as copies that JavaScript owns: a view into module memory goes stale
// when the memory grows, so none is handed out beyond decodeView's callback. What the codec is
// (its kinds, alignments, caps, the names of its failures) comes from the codec itself
// (web_exports.cpp); what is worded here is the module's own: its options' names.
//
// A refusal is an Error whose message is the codec's reason followed by the module's words for
// what would make it work, and which carries the same as data for a caller that words it itself:
//   error.reason  the reason alone, without the hint's words
//   error.code    'Refused', 'NoPalette', 'NoMemory', ... (how it failed)
//   error.hint    null or 'GivePaletteFile', 'MapToNearest', 'SetAlphaThreshold', 'UseAlignment',
//                 'TurnOver', 'DropTransparency' (what would make it work)
//   error.facts   {fileName, pixels, colours, firstColours, first, alpha, alignment, ...}, the
//                 fields that apply
// A module instance that fails on an input (a WebAssembly trap, its memory run out) is replaced
// by a fresh one inside the codec object before the call returns: the caller gets an Error with
// code 'ModuleFailed' and the reason, and the next call works.

const utf8Encoder = new TextEncoder();
const WASM_FILE = 'quorvex-til.wasm';
// Module memory grows and never shrinks: an instance whose memory grew past this (a large picture
// went through it) is replaced after the call, so a page that met one large picture does not keep
// its memory for good.
const MEMORY_BOUND = 2 ** 28;
// Pixels are copied out of module memory this many bytes at a time, so that a picture is never
// held twice there.
const CHUNK_BYTES = 2 ** 22;
// Past this share of its largest memory, a failed instance is said to have run out of memory.
const NEARLY_FULL = 0.9;

// The module's words for what would make a refused call work: its options' names.
const HINT_WORDS = {
  GivePaletteFile: () => ' (pass its bytes as palette)',
  MapToNearest: () => ' (nearest: true maps each to its nearest entry)',
  SetAlphaThreshold: () => '; alphaThreshold: N says which count as covered',
  UseAlignment: (facts) => ` (align: '${facts.alignment}')`,
  TurnOver: () => '; turn it over and encode that',
  DropTransparency: () => '',
};

// The options each call takes.
const OPTION_NAMES = {
  decode: ['palette', 'align'],
  thumbnail: ['palette', 'align', 'size'],
  toTga: ['palette', 'align'],
  encode: ['like', 'kind', 'palette', 'paletteNumber', 'align', 'nearest', 'alphaThreshold'],
};

function listed(names) {
  return names.length < 2 ? names.join('') :
    `${names.slice(0, -1).join(', ')} or ${names[names.length - 1]}`;
}

function asBytes(value, what) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) {
    return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  }
  throw new TypeError(`${what} must be a Uint8Array, an ArrayBuffer or a typed array`);
}

// The options of a call: none (undefined or null) or an object with only the names it takes.
function checkedOptions(options, call) {
  if (options === undefined || options === null) return {};
  if (typeof options !== 'object' || Array.isArray(options)) {
    throw new TypeError(`the options of ${call} must be an object`);
  }
  const names = OPTION_NAMES[call];
  for (const key of Object.keys(options)) {
    if (!names.includes(key)) throw new Error(`unknown option '${key}' of ${call} (${listed(names)})`);
  }
  for (const name of ['kind', 'align']) {
    const value = options[name];
    if (typeof value === 'string' && value.includes('\0')) {
      throw new Error(`${name} must not hold a NUL character`);
    }
  }
  if (options.nearest != null && typeof options.nearest !== 'boolean') {
    throw new Error('nearest must be true or false');
  }
  return options;
}

// The Error of a refusal: the reason in the module's words, and the same as data.
function refusal(failure) {
  const words = failure.hint && HINT_WORDS[failure.hint] ? HINT_WORDS[failure.hint](failure.facts) : '';
  const error = new Error(failure.reason + words);
  error.reason = failure.reason;
  error.code = failure.code;
  error.hint = failure.hint;
  error.facts = failure.facts;
  if (failure.errorNumber !== undefined) error.errorNumber = failure.errorNumber;
  return error;
}

// Marks the errors that are the codec's answers, not a failure of the module.
class Answer {
  constructor(error) {
    this.error = error;
  }
}

class TilCodec {
  #m;
  #start;
  #facts;

  // `module`: a started module; `start()`: starts a fresh one, synchronously.
  constructor(module, start) {
    this.#m = module;
    this.#start = start;
    this.#facts = module.qtilFacts();
    Object.freeze(this.#facts.caps);
    Object.freeze(this.#facts.kindNames);
    Object.freeze(this.#facts.alignments);
    for (const kind of this.#facts.kinds) Object.freeze(kind);
    Object.freeze(this.#facts.kinds);
  }

  // The codec's kinds: [{name, type, sub, paletted, rows}], in the order their names are listed.
  get kinds() { return this.#facts.kinds; }
  // The kinds' names: 'paletted', 'rgb565', 'sprite', 'sprite-spl'.
  get kindNames() { return this.#facts.kindNames; }
  // The alignments' names ('left', 'offset', 'right'); `align` also takes 'x' for 'offset'.
  get alignments() { return this.#facts.alignments; }
  // The alignment used when none is given: 'offset'.
  get defaultAlignment() { return this.#facts.defaultAlignment; }
  // The caps: {maxPixels, maxFileBytes, maxEncodedBytes, maxSide, paletteFileBytes, headerBytes,
  // tailBytes}. A file longer than maxFileBytes and a picture of more than maxPixels pixels are
  // refused from their sizes; header() reads headerBytes from a file's start and tailBytes from
  // its end; of a palette, paletteFileBytes from its start are read.
  get caps() { return this.#facts.caps; }
  // The name an alignment is known by ('offset' for 'x'), or null for a text that names none.
  alignmentNamed(text) {
    if (typeof text !== 'string') return null;
    const number = this.#guarded((m) => m.qtilAlignNumber(text));
    return number < 0 ? null : this.#facts.alignments[number];
  }
  // How many bytes of memory the module holds now.
  get memoryBytes() { return this.#m ? TilCodec.#memoryBytes(this.#m) : 0; }

  // The size of a module's memory as it is, however it grew.
  static #memoryBytes(m) {
    const memory = Object.values(m.asm).find((value) => value instanceof WebAssembly.Memory);
    return memory ? memory.buffer.byteLength : m.HEAPU8.length;
  }

  // The module, started afresh if the last one failed and could not be replaced then.
  #live() {
    if (this.#m === null) {
      try {
        this.#m = this.#start();
      } catch (error) {
        throw Object.assign(new Error(`the codec could not be started again: ${error.message}`),
          { code: 'ModuleFailed', cause: error });
      }
    }
    return this.#m;
  }

  #replace() {
    this.#m = null;
    try {
      this.#m = this.#start();
    } catch {
      // The next call tries again, and says why when it cannot.
    }
  }

  // Runs `call(m)` on the module; a module that fails in it is replaced, and the caller gets why.
  #guarded(call) {
    const m = this.#live();
    try {
      return call(m);
    } catch (error) {
      if (error instanceof Answer) throw error.error;
      this.#replace();
      throw this.#failed(m, error);
    }
  }

  #alignNumber(align) {
    const text = align === undefined ? this.#facts.defaultAlignment : align;
    const number = typeof text === 'string' ? this.#guarded((m) => m.qtilAlignNumber(text)) : -1;
    if (number < 0) throw new Error(this.#guarded((m) => m.qtilUnknownAlignText(String(text))));
    return number;
  }

  // Copies `bytes` into module memory; the pointer is freed after the call. A zero-byte input
  // still gets a pointer of its own.
  static #copyIn(m, bytes) {
    const pointer = m._malloc(Math.max(bytes.length, 1)) >>> 0;
    if (pointer === 0) {
      throw new Answer(Object.assign(new Error('no memory for the bytes given'), { code: 'NoMemory' }));
    }
    m.HEAPU8.set(bytes, pointer);
    return pointer;
  }

  // The Error of a module that failed: why, in words, never the trap's own text.
  #failed(m, error) {
    const memory = TilCodec.#memoryBytes(m);
    const largest = 2 ** 31;
    let why;
    if (memory >= NEARLY_FULL * largest) {
      why = `it ran out of memory (${Math.round(memory / 2 ** 20)} MiB)`;
    } else if (error instanceof WebAssembly.RuntimeError && /^Aborted\(/.test(error.message)) {
      why = 'it stopped';
    } else {
      why = `it stopped: ${error?.message ?? error}`;
    }
    return Object.assign(
      new Error(`the codec failed on this input (${why}); a fresh one takes the next call`),
      { code: 'ModuleFailed', cause: error });
  }

  // Runs `call(m, pointers)` with the pointers of `inputs` copied into module memory (null stays
  // 0), throws the codec's refusal when it fails, hands its result (a description whose buffers
  // are views into module memory) to `read`, and frees everything. A module that fails is
  // replaced; so is one whose memory grew past MEMORY_BOUND, once the call is done.
  #run(inputs, call, read) {
    const m = this.#live();
    const pointers = [];
    let handle = 0;
    let result;
    try {
      result = this.#guarded(() => {
        for (const input of inputs) pointers.push(input === null ? 0 : TilCodec.#copyIn(m, input));
        handle = call(m, pointers);
        return m.qtilDescribe(handle);
      });
      if (result.failure) throw refusal(result.failure);
      return read(result, m, handle);
    } finally {
      if (this.#m === m) {
        if (handle) m.qtilRelease(handle);
        for (const pointer of pointers) if (pointer) m._free(pointer);
        if (TilCodec.#memoryBytes(m) > MEMORY_BOUND) this.#replace();
      }
    }
  }

  // A palette's bytes as they are passed: the block a palette file holds from its start is all
  // that is read of it.
  #paletteInput(palette) {
    if (palette == null) return null;
    const bytes = asBytes(palette, 'palette');
    return bytes.subarray(0, Math.min(bytes.length, this.#facts.caps.paletteFileBytes));
  }

  // A file's bytes as they are passed: one longer than the codec takes is not copied in; its
  // length alone is passed, and refused.
  #fileInput(bytes) {
    return bytes.length > this.#facts.caps.maxFileBytes ? null : bytes;
  }

  // The inputs of a decode.
  #decodeInputs(bytes, options) {
    const file = asBytes(bytes, 'the file');
    const palette = this.#paletteInput(options.palette);
    return { file, palette, align: this.#alignNumber(options.align) };
  }

  #decodeCall(name, bytes, options, read, ...extra) {
    const { file, palette, align } = this.#decodeInputs(bytes, options);
    return this.#run(
      [this.#fileInput(file), palette],
      (m, [p, pal]) => m[name](p, file.length, palette !== null, pal, palette ? palette.length : 0,
        align, ...extra),
      read,
    );
  }

  // The header of a .til file: {type, sub, width, height, paletteFile} (the kind of a type and
  // sub is the entry of `kinds` that has them), paletteFile the name of the palette file a sprite-spl picture takes its
  // colours from ('7.spl'), else null. Only the file's first caps.headerBytes and last
  // caps.tailBytes are read, and its length.
  header(bytes) {
    const whole = asBytes(bytes, 'the file');
    // Its start holds the header; its end and length tell a file of another kind.
    const file = whole.subarray(0, this.#facts.caps.headerBytes);
    const tail = whole.subarray(Math.max(0, whole.length - this.#facts.caps.tailBytes));
    return this.#run(
      [file, tail],
      (m, [p, t]) => m.qtilHeader(p, file.length, t, tail.length, whole.length),
      (result) => {
        const { type, sub, width, height, paletteFile } = result.header;
        return { type, sub, width, height, paletteFile };
      },
    );
  }

  // The file half of the report "Info..." shows for the file (`title` its name): "Til file: ...\n
  // Size: ... bytes\n" and the block of its type, sub and size, as the viewer and tilconv --info
  // word it. Read from the file's start, end and length, as header() reads them.
  fileReport(bytes, title) {
    const whole = asBytes(bytes, 'the file');
    if (typeof title !== 'string') throw new TypeError('the title must be a text');
    const file = whole.subarray(0, this.#facts.caps.headerBytes);
    const tail = whole.subarray(Math.max(0, whole.length - this.#facts.caps.tailBytes));
    const pointers = [];
    const m = this.#live();
    try {
      const made = this.#guarded(() => {
        for (const input of [file, tail]) pointers.push(TilCodec.#copyIn(m, input));
        return m.qtilFileReport(pointers[0], file.length, pointers[1], tail.length, whole.length, title);
      });
      if (made.failure) throw refusal(made.failure);
      return made.report;
    } finally {
      if (this.#m === m) for (const pointer of pointers) m._free(pointer);
    }
  }

  // What the pixel at x, y of a decoded picture (decode's or decodeView's) holds, in the words of
  // the viewer's tooltip: "x 12, y 34: index 5 (r 255, g 0, b 0)", "x 1, y 2: value 0xF800
  // (r 255, g 3, b 7)" or "x 3, y 4: not covered"; '' for a pixel outside the picture.
  describePixel(picture, x, y) {
    if (!picture || !Number.isInteger(x) || !Number.isInteger(y) || x < 0 || y < 0 ||
        x >= picture.width || y >= picture.height) {
      return '';
    }
    const kind = this.#facts.kinds.findIndex((k) => k.type === picture.type && k.sub === picture.sub);
    if (kind < 0) return '';
    const cell = y * picture.width + x;
    const [r, g, b, a] = picture.rgba.subarray(4 * cell, 4 * cell + 4);
    const index = picture.indices ? picture.indices[cell] : 0;
    return this.#guarded((m) => m.qtilDescribePixel(kind, x, y, index, r, g, b, a !== 0));
  }

  // The picture of a decode result, its arrays made by `array(view, Type)`.
  static #picture(result, array) {
    const { type, sub, width, height } = result.header;
    const picture = {
      width,
      height,
      type,
      sub,
      rgba: result.rgba ? array(result.rgba, Uint8ClampedArray) : new Uint8ClampedArray(0),
    };
    if (result.paletted) {
      picture.indices = result.indices ? array(result.indices, Uint8Array) : new Uint8Array(0);
      picture.palette = array(result.palette, Uint8Array);
    }
    return picture;
  }

  // The rows of an opened picture (`handle` in module `m`) into `out` from `offset` on, made
  // CHUNK_BYTES at a time by the module's `make` (qtilRgbaRows or qtilTgaRows).
  #copyRows(m, handle, make, width, height, bytesPerPixel, out, offset) {
    const rowBytes = width * bytesPerPixel;
    if (rowBytes === 0) return;
    const step = Math.max(1, Math.floor(CHUNK_BYTES / rowBytes));
    for (let y = 0; y < height; y += step) {
      const count = Math.min(step, height - y);
      const rows = this.#guarded(() => m[make](handle, y, count));
      out.set(rows, offset + y * rowBytes);
    }
  }

  // The picture: {width, height, type, sub, rgba} (rgba a Uint8ClampedArray, the cells no row of
  // a sprite covers transparent, every other cell opaque), plus indices and palette (768 bytes,
  // red, green, blue) for the paletted kinds. The arrays are the caller's own. Options: palette
  // (a palette file's bytes: the colours of a sprite-spl picture, or used in place of a paletted
  // picture's own), align ('left', 'offset' (or 'x', the default) or 'right').
  decode(bytes, options) {
    return this.#decodeCall('qtilOpenRows', bytes, checkedOptions(options, 'decode'),
      (result, m, handle) => {
        const { type, sub, width, height } = result.header;
        const picture = { width, height, type, sub, rgba: new Uint8ClampedArray(width * height * 4) };
        // Copied before any row is made: making rows may grow the memory these views are of.
        const indices = result.paletted ? (result.indices?.slice() ?? new Uint8Array(0)) : null;
        const palette = result.paletted ? result.palette.slice() : null;
        this.#copyRows(m, handle, 'qtilRgbaRows', width, height, 4, picture.rgba, 0);
        if (indices) Object.assign(picture, { indices, palette });
        return picture;
      });
  }

  // As decode, without copying the pixels out of module memory: calls `use(picture)` with arrays
  // that are views into module memory and returns what it returns. The views are valid only
  // while `use` runs, and only as long as it calls nothing of the codec: draw or copy from them
  // there (say into an ImageData), never keep them.
  decodeView(bytes, options, use) {
    if (typeof use !== 'function') throw new TypeError('decodeView needs a function to call');
    return this.#decodeCall('qtilDecode', bytes, checkedOptions(options, 'decode'),
      (result) => use(TilCodec.#picture(result, (view, Type) => new Type(view.buffer, view.byteOffset, view.length))));
  }

  // A thumbnail of the picture no larger than `size` (default 128) on its longer side:
  // {width, height, type, sub, thumbnail: {width, height, rgba}} (width and height the picture's,
  // thumbnail null for an empty picture). A picture that fits is its own thumbnail; a larger one is
  // scaled down by area averages, as tilconv --thumbnail scales it. Only the thumbnail's pixels
  // leave module memory. Options: those of decode, and size.
  thumbnail(bytes, options) {
    const checked = checkedOptions(options, 'thumbnail');
    const size = checked.size ?? 128;
    if (!Number.isInteger(size) || size < 1 || size > 0xffffffff) {
      throw new Error('size must be a whole number from 1');
    }
    return this.#decodeCall('qtilThumbnail', bytes, checked, (result) => {
      const { type, sub, width, height } = result.header;
      const thumbnail = result.thumbnail === null ? null : {
        width: result.thumbnail.width,
        height: result.thumbnail.height,
        rgba: new Uint8ClampedArray(result.thumbnail.rgba.buffer, result.thumbnail.rgba.byteOffset,
          result.thumbnail.rgba.length).slice(),
      };
      return { width, height, type, sub, thumbnail };
    }, size);
  }

  // The bytes of the TGA file tilconv writes for the file with these options (those of decode).
  toTga(bytes, options) {
    return this.#decodeCall('qtilOpenRows', bytes, checkedOptions(options, 'toTga'),
      (result, m, handle) => {
        const { width, height } = result.header;
        const head = result.tgaHead;
        const tga = new Uint8Array(head.length + width * height * 3);
        tga.set(head);
        this.#copyRows(m, handle, 'qtilTgaRows', width, height, 3, tga, head.length);
        return tga;
      });
  }

  // A .til file made of a picture (width x height x 4 bytes of red, green, blue and alpha) by
  // the rules of tilconv -f til: against the original `like` (its kind, palette and unchanged
  // rows), or as a new file of `kind` (one of kindNames; 'sprite-spl' with `paletteNumber`).
  // `palette`: a palette file's bytes the colours are matched against (the palette of a
  // sprite-spl original); `align`: the alignment the picture was exported with; `nearest`: colours
  // off the palette take the nearest entry; `alphaThreshold` (1 to 255): the alpha that counts as
  // covered.
  encode(rgba, width, height, options) {
    const pixels = asBytes(rgba, 'rgba');
    for (const [name, value] of [['width', width], ['height', height]]) {
      if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) {
        throw new Error(`${name} must be a whole number from 0`);
      }
    }
    const checked = checkedOptions(options, 'encode');
    const { like, kind, palette, paletteNumber, nearest, alphaThreshold } = checked;
    if ((like == null) === (kind == null)) throw new Error('encode needs one of like or kind');
    if (kind != null && typeof kind !== 'string') throw new Error('kind must be a text');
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
    const align = this.#alignNumber(checked.align);
    const likeBytes = like == null ? null : asBytes(like, 'like');
    const paletteBytes = this.#paletteInput(palette);
    // Pixels that do not match the size, or too many of them, are refused from their lengths.
    const count = width * height;
    const copied = count <= this.#facts.caps.maxPixels && pixels.length === 4 * count ? pixels : null;
    return this.#run(
      [copied, likeBytes && this.#fileInput(likeBytes), paletteBytes],
      (m, [p, l, pal]) =>
        m.qtilEncode(p, pixels.length, width, height, likeBytes !== null, l,
          likeBytes ? likeBytes.length : 0, kind ?? '', paletteBytes !== null, pal,
          paletteBytes ? paletteBytes.length : 0, paletteNumber ?? 0, align, nearest === true,
          alphaThreshold ?? 0),
      (result) => (result.bytes ? result.bytes.slice() : new Uint8Array(0)),
    );
  }
}

// The compiled module, from `options` as emscripten's module factory takes them: wasmBinary, or
// locateFile for a .wasm kept elsewhere, else the .wasm beside this file.
async function compiledWasm(options) {
  if (options.wasmBinary) return WebAssembly.compile(options.wasmBinary);
  const folder = new URL('.', import.meta.url).href;
  const url = options.locateFile ? options.locateFile(WASM_FILE, folder) : new URL(WASM_FILE, import.meta.url).href;
  // Node's fetch reads no file: URL, so there the .wasm is read from the disk.
  if (runsInNode && String(url).startsWith('file:')) {
    return WebAssembly.compile(require('node:fs').readFileSync(new URL(url)));
  }
  if (runsInNode && !/^[a-z]+:/i.test(String(url))) {
    return WebAssembly.compile(require('node:fs').readFileSync(url));
  }
  const response = fetch(url, { credentials: 'same-origin' });
  if (typeof WebAssembly.compileStreaming === 'function') {
    try {
      return await WebAssembly.compileStreaming(response);
    } catch {
      // A server that names the .wasm another type: compiled from its bytes below.
    }
  }
  const answer = await fetch(url, { credentials: 'same-origin' });
  if (!answer.ok) throw new Error(`cannot load ${url}: ${answer.status}`);
  return WebAssembly.compile(await answer.arrayBuffer());
}

// Loads the codec; `moduleOptions` go to emscripten's module factory (say wasmBinary, or
// locateFile for a .wasm kept elsewhere). An instantiateWasm given there is used for every
// instance the codec starts, the fresh ones after a failure too, and must call its receiver before
// it returns for those to be ready at once.
export async function loadCodec(moduleOptions = {}) {
  if (moduleOptions === null || typeof moduleOptions !== 'object') {
    throw new TypeError('the module options must be an object');
  }
  const base = { ...moduleOptions };
  const wasm = base.instantiateWasm ? null : await compiledWasm(base);
  // A module's instance of its own: the module object emscripten fills in. The module's own
  // messages (a trap's) are not printed: the caller gets them as an Error.
  const instance = (synchronous) => {
    const options = { ...base };
    if (!options.printErr) options.printErr = () => {};
    if (wasm) {
      options.instantiateWasm = (imports, receive) => {
        if (synchronous) {
          const made = new WebAssembly.Instance(wasm, imports);
          receive(made, wasm);
          return made.exports;
        }
        WebAssembly.instantiate(wasm, imports).then((made) => receive(made, wasm));
        return {};
      };
    }
    return { options, ready: createQuorvexTil(options) };
  };
  const first = instance(false);
  await first.ready;
  const start = () => {
    const next = instance(true);
    next.ready.catch(() => {});
    if (!next.options.calledRun) throw new Error('its instance did not start at once');
    return next.options;
  };
  return new TilCodec(first.options, start);
}
