// What the module's tests share: the module under test, tilconv and the fixture writers of a
// normal build, a folder of fixtures made once, and small readers for what tilconv writes.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const fromEnv = (name, fallback) => path.resolve(process.env[name] ?? path.join(source, fallback));

export const modulePath = fromEnv('QUORVEX_WEB_MODULE', 'build-web/quorvex-til.js');
export const tilconv = fromEnv('QUORVEX_TILCONV', 'build/tilconv');
const tilgen = fromEnv('QUORVEX_TILGEN', 'build/tilgen');

const { loadCodec } = await import(modulePath);
export const til = await loadCodec();

// A folder of its own for each test file, removed when the process ends.
export const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-web-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

// Every file tilgen generates: the samples (every kind), the Python package's fixtures (rows
// anchored, clipped, empty, past the end, records out of order, a file cut short, odd sizes), the
// plugins' fixtures in plugins/ (every case of transparency) and landscapes of odd sizes.
export const fixtures = path.join(work, 'fixtures');
execFileSync(tilgen, [fixtures]);
execFileSync(tilgen, ['--fixtures', 'python', fixtures]);
execFileSync(tilgen, ['--fixtures', 'plugins', path.join(fixtures, 'plugins')]);
for (const [w, h] of [[1, 1], [3, 7], [257, 3]]) {
  execFileSync(tilgen, ['--paletted', String(w), String(h), path.join(fixtures, `flat_${w}x${h}.til`)]);
}
// A fixture's bytes by its name below the fixtures folder.
export const read = (name) => new Uint8Array(fs.readFileSync(path.join(fixtures, name)));
export const tilFiles = ['', 'plugins'].flatMap((folder) => fs.readdirSync(path.join(fixtures, folder))
  .filter((n) => n.endsWith('.til')).map((n) => path.posix.join(folder, n))).sort();

let outputs = 0;

// Runs tilconv on `input` with `args`, writing into a fresh folder. Returns the file it wrote
// (the input's name with `extension`), or null and the reason it gave (what follows "PATH: ").
export function runTilconv(args, input, extension) {
  outputs += 1;
  const folder = path.join(work, `out${outputs}`);
  const run = spawnSync(tilconv, ['-q', '-o', folder, ...args, input], { encoding: 'utf8' });
  const out = path.join(folder, path.basename(input).replace(/\.[^.]*$/, '') + extension);
  if (run.status === 0 && fs.existsSync(out)) {
    return { output: new Uint8Array(fs.readFileSync(out)), reason: null };
  }
  const line = run.stderr.trim().split('\n')[0] ?? '';
  const prefix = `tilconv: ${input}: `;
  return { output: null, reason: line.startsWith(prefix) ? line.slice(prefix.length) : line };
}

// Writes bytes into the work folder under `name` and returns the path.
export function writeWork(name, bytes) {
  const file = path.join(work, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  return file;
}

// tilconv's -a words for the module's alignments.
export const ALIGN_WORDS = { left: 'left', x: 'offset', right: 'right' };

// What tilconv writes (`format` tga or png, `extra` options) for a fixture in an alignment, with
// a palette file of the fixtures (or none); fails the test when tilconv fails.
export function tilconvOutput(name, { align = 'x', palette = null, format = 'tga', extra = [] } = {}) {
  const args = ['-f', format, '-a', ALIGN_WORDS[align], ...extra];
  if (palette) args.push('-p', path.join(fixtures, palette));
  const run = runTilconv(args, path.join(fixtures, name), `.${format}`);
  if (run.output === null) throw new Error(`tilconv failed on ${name}: ${run.reason}`);
  return run.output;
}

// The palette a page gives for a fixture: the one chosen, else the palette file its header
// names, read from beside the fixture `name` (the fixtures folder when no name is given).
export function paletteFor(bytes, palette, name = '') {
  if (palette) return read(palette);
  const { paletteFile } = til.header(bytes);
  return paletteFile ? read(path.posix.join(path.posix.dirname(name), paletteFile)) : undefined;
}

// Where two byte arrays first differ, in words, or null when they are equal.
export function difference(actual, expected, bytesPerPixel = 1, width = 0) {
  if (actual.length !== expected.length) return `length ${actual.length}, expected ${expected.length}`;
  for (let i = 0; i < actual.length; i += 1) {
    if (actual[i] !== expected[i]) {
      const pixel = Math.floor(i / bytesPerPixel);
      const where = width ? ` (x ${pixel % width}, y ${Math.floor(pixel / width)})` : '';
      return `byte ${i}${where}: ${actual[i]}, expected ${expected[i]}`;
    }
  }
  return null;
}

// A 32-bit TGA file (red, green, blue, alpha in; top row first) as tilconv reads pictures.
export function tga32(rgba, width, height) {
  const bytes = new Uint8Array(18 + rgba.length);
  bytes.set([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, width & 255, width >> 8, height & 255, height >> 8,
    32, 0x28]);
  for (let i = 0; i < rgba.length; i += 4) {
    bytes.set([rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]], 18 + i);
  }
  return bytes;
}

// Red, green, blue and alpha of every pixel of a PNG file tilconv wrote: 8-bit, not interlaced,
// indexed (with tRNS) or RGBA, which are the forms it writes.
export function readPng(bytes) {
  const view = Buffer.from(bytes);
  let at = 8;
  let width = 0, height = 0, colourType = 0, palette = null, alpha = new Uint8Array(0);
  const data = [];
  while (at < view.length) {
    const length = view.readUInt32BE(at);
    const kind = view.toString('latin1', at + 4, at + 8);
    const body = view.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG files');
      colourType = body[9];
    } else if (kind === 'PLTE') palette = body;
    else if (kind === 'tRNS') alpha = body;
    else if (kind === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const channels = { 2: 3, 3: 1, 6: 4 }[colourType];
  if (!channels) throw new Error(`PNG colour type ${colourType}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = new Uint8Array(stride * height);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x += 1) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rows[y * stride + x] = (raw[y * (stride + 1) + 1 + x] + predictor) & 255;
    }
  }
  if (channels === 4) return { width, height, rgba: rows };
  const rgba = new Uint8Array(width * height * 4);
  if (channels === 3) {
    for (let i = 0; i < width * height; i += 1) rgba.set([...rows.subarray(3 * i, 3 * i + 3), 255], 4 * i);
    return { width, height, rgba };
  }
  rows.forEach((index, i) => {
    rgba.set([palette[3 * index], palette[3 * index + 1], palette[3 * index + 2],
      index < alpha.length ? alpha[index] : 255], 4 * i);
  });
  return { width, height, rgba, indices: rows, palette: new Uint8Array(palette) };
}

// The palette files of the fixtures, by the .til files that need one beside them.
export const PALETTE_FILES = ['7.spl', '42.spl', 'pal.alt'];
