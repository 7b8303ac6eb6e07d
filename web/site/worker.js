// A decoding worker: every .til file is read by the codec module here, never on the page's main
// thread. Each message is a job {id, op, ...} or several, {batch: [jobs]}; each job gets its
// answer {id, ok, result} or {id, ok: false, message, broken}, a batch's all in one message. `broken` says the module may no longer be sound (it trapped),
// so the page replaces this worker.
import { checkPictureHead, exportedAlignment, kPictureHeadBytes, pictureToPng, readPicture } from './pictures.js';

const kThumbBox = 128;
// The most pixels of the viewer's bitmap (2048 x 2048): see the decode job.
const kShownPixels = 2 ** 22;
// Files up to this size are read together with the others of their batch; a longer one alone.
const kTogetherFileBytes = 2 ** 18;

// A codec module that cannot load (the site lacks its .wasm, the browser refuses WebAssembly)
// fails every job with these words; the reason itself goes to the page once, for one message.
const kNoCodec = 'not read: the picture decoder could not be loaded';
class NoCodec extends Error {}

let codec = null;
async function til() {
  // Imported here, not at the top, so that a module that cannot load fails each job instead of
  // the worker itself.
  if (!codec) {
    codec = import('./quorvex-til.js')
      .then((module) => module.loadCodec())
      .catch((error) => {
        const failure = new NoCodec(kNoCodec);
        failure.reason = error instanceof Error ? error.message : String(error);
        throw failure;
      });
  }
  return codec;
}

// A file longer than the codec's cap is refused before it is read, as the desktop's plugins refuse
// a longer stream.
async function fileBytes(file, what = 'the .til file') {
  const { maxFileBytes } = (await til()).caps;
  if (file.size > maxFileBytes) {
    throw new Error(`${what} is longer than the ${maxFileBytes} bytes a file may have here`);
  }
  return new Uint8Array(await file.arrayBuffer());
}

// The palette files of a batch are the same objects in each of its jobs: each is read once.
const paletteReads = new WeakMap();
async function paletteBytes(file) {
  if (!file) return undefined;
  const { paletteFileBytes } = (await til()).caps;
  if (!paletteReads.has(file)) paletteReads.set(file, file.slice(0, paletteFileBytes).arrayBuffer().then((buffer) => new Uint8Array(buffer)));
  // Each job has a copy of its own, as it would from a read of its own.
  return new Uint8Array(await paletteReads.get(file));
}

// The files of a batch's thumbnail jobs, read with one read of a blob made of them all: job id ->
// promise of the file's bytes. A file the joint read cannot give is read alone, so that its own
// error reaches its own tile.
function readTogether(jobs) {
  const together = jobs.filter((job) => job.op === 'thumb' && job.file instanceof Blob && job.file.size <= kTogetherFileBytes);
  const bytes = new Map();
  if (together.length < 2) return bytes;
  const total = together.reduce((sum, job) => sum + job.file.size, 0);
  const read = new Blob(together.map((job) => job.file)).arrayBuffer();
  let offset = 0;
  for (const job of together) {
    const start = offset;
    offset += job.file.size;
    bytes.set(
      job.id,
      read.then(
        (buffer) => (buffer.byteLength === total ? new Uint8Array(buffer, start, job.file.size) : fileBytes(job.file)),
        () => fileBytes(job.file),
      ),
    );
  }
  return bytes;
}

function copyOf(view, Type) {
  return view ? new Type(view) : undefined;
}

const ops = {
  // The header and a thumbnail, as pixels handed over to the page (which draws only the tiles in
  // sight): the picture itself when it fits the box (drawn enlarged with sharp pixels by the page),
  // else scaled down to fit it by area averages, as tilconv --thumbnail scales it.
  // `palettes` holds the palette files of the picture's folder by name; a sprite that needs one
  // takes the file of exactly the name its header gives.
  async thumb({ file, palettes, align }, read) {
    const codec = await til();
    const bytes = await (read ?? fileBytes(file));
    const header = codec.header(bytes);
    if (header.paletteFile && !Object.hasOwn(palettes, header.paletteFile)) {
      throw new Error(`cannot open its palette file ${header.paletteFile}: no such file among the opened files`);
    }
    const palette = await paletteBytes(header.paletteFile ? palettes[header.paletteFile] : undefined);
    // Made in the module from the decoded picture: only the thumbnail's pixels come out, into an
    // array of their own that is handed over to the page.
    const { width, height, type, sub, thumbnail } = codec.thumbnail(bytes, { palette, align, size: kThumbBox });
    const kind = codec.kinds.find((each) => each.type === type && each.sub === sub)?.name ?? `type ${type}`;
    return { result: { header, width, height, type, sub, kind, thumb: thumbnail }, transfer: thumbnail ? [thumbnail.rgba.buffer] : [] };
  },

  async header({ file }) {
    const codec = await til();
    // The header is the first 26 bytes; more is read only for the palette's name.
    return { result: codec.header(new Uint8Array(await file.slice(0, 4096).arrayBuffer())) };
  },

  async decode({ file, palette: paletteFile, align }) {
    const codec = await til();
    const bytes = await fileBytes(file);
    const palette = await paletteBytes(paletteFile);
    // Copied once out of module memory, into buffers handed over to the page.
    const result = codec.decodeView(bytes, { palette, align }, (view) => ({
      width: view.width,
      height: view.height,
      type: view.type,
      sub: view.sub,
      rgba: copyOf(view.rgba, Uint8ClampedArray) ?? new Uint8ClampedArray(0),
      indices: copyOf(view.indices, Uint8Array),
      palette: copyOf(view.palette, Uint8Array),
    }));
    const transfer = [result.rgba.buffer];
    if (result.indices) transfer.push(result.indices.buffer);
    if (result.palette) transfer.push(result.palette.buffer);
    // The viewer's picture is made here too: the page only hands it to its canvas, however large
    // the picture (copying a large picture's pixels into a canvas would hold the page's thread).
    // A picture of more than kShownPixels is shown from a bitmap of that many pixels, each the
    // picture's nearest: painting a larger one holds the page's thread for seconds.
    if (result.width > 0 && result.height > 0) {
      const options = { premultiplyAlpha: 'none', colorSpaceConversion: 'none' };
      const cells = result.width * result.height;
      if (cells > kShownPixels) {
        const factor = Math.sqrt(kShownPixels / cells);
        options.resizeWidth = Math.max(1, Math.floor(result.width * factor));
        options.resizeHeight = Math.max(1, Math.floor(result.height * factor));
        options.resizeQuality = 'pixelated';
      }
      result.bitmap = await createImageBitmap(new ImageData(result.rgba, result.width, result.height), options);
      transfer.push(result.bitmap);
    }
    return { result, transfer };
  },

  async tga({ file, palette, align }) {
    const codec = await til();
    // The module's answer is a copy of its own already.
    const out = codec.toTga(await fileBytes(file), { palette: await paletteBytes(palette), align });
    return { result: out, transfer: [out.buffer] };
  },

  // With the text chunks tilconv writes: the alignment of a sprite's rows and the file's name.
  async png({ file, palette, align, transparent, original }) {
    const codec = await til();
    const bytes = await fileBytes(file);
    const out = codec.decodeView(bytes, { palette: await paletteBytes(palette), align }, (view) => pictureToPng(view, { transparent, align, original }));
    return { result: out, transfer: [out.buffer] };
  },

  // A PNG or TGA picture back into a .til file, with `like` (the shown file) as its template. A PNG
  // that records the alignment it was exported in is placed by it, as tilconv places it; else by
  // `align`. The answer names the alignment taken.
  async import({ picture, like, palette, align, nearest, alphaThreshold }) {
    const codec = await til();
    // A picture past the cap is refused from its header, before the file is read whole.
    checkPictureHead(new Uint8Array(await picture.slice(0, kPictureHeadBytes).arrayBuffer()), picture.name, codec.caps.maxPixels);
    const pictureBytes = await fileBytes(picture, 'the picture');
    const read = readPicture(pictureBytes, picture.name, codec.caps.maxPixels);
    const recorded = exportedAlignment(pictureBytes);
    const options = { like: await fileBytes(like), nearest, palette: await paletteBytes(palette), align: recorded ?? align };
    if (alphaThreshold !== undefined) options.alphaThreshold = alphaThreshold;
    const out = codec.encode(read.rgba, read.width, read.height, options);
    return { result: { bytes: out, align: options.align, recorded: recorded !== undefined }, transfer: [out.buffer] };
  },
};

// The module is compiled as soon as the worker starts, before the first file arrives.
// With it, what the page shows of the codec: its kinds' names and its caps.
til().then(
  (codec) => self.postMessage({ id: 0, ready: true, facts: { kindNames: [...codec.kindNames], caps: { ...codec.caps } } }),
  (error) => self.postMessage({ id: 0, codecFailure: error.reason }),
);

// The answer to one job: the message for the page and the buffers it hands over.
async function answer(job, read) {
  const { id, op } = job;
  try {
    if (!Object.hasOwn(ops, op)) throw new Error(`unknown job ${op}`);
    const { result, transfer = [] } = await ops[op](job, read);
    return { message: { id, ok: true, result }, transfer };
  } catch (error) {
    // The codec's refusals are Errors; anything else (a trap, memory exhausted) leaves the
    // module in doubt.
    const broken = !(error instanceof Error) || error instanceof WebAssembly.RuntimeError || error instanceof RangeError && /memory/i.test(error.message);
    const message = { id, ok: false, message: error instanceof Error ? error.message : String(error), broken };
    // A refusal's parts, for the page to word its remedy with its own controls.
    if (typeof error?.reason === 'string') {
      let facts = {};
      try {
        facts = structuredClone(error.facts ?? {});
      } catch {
        // Facts that cannot be sent: the remedy is worded without them.
      }
      Object.assign(message, { reason: error.reason, hint: error.hint ?? null, facts });
    }
    return { message, transfer: [] };
  }
}

// A batch is answered in one message, {answers: [...]}, once all its jobs are done: the page then
// takes one message for many files.
self.onmessage = async (event) => {
  if (!Array.isArray(event.data.batch)) {
    const { message, transfer } = await answer(event.data);
    self.postMessage(message, transfer);
    return;
  }
  const jobs = event.data.batch;
  const reads = readTogether(jobs);
  const answers = await Promise.all(jobs.map((job) => answer(job, reads.get(job.id))));
  self.postMessage({ answers: answers.map((each) => each.message) }, answers.flatMap((each) => each.transfer));
};
