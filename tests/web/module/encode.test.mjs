// encode against tilconv -f til: pictures decoded and written back against their original in
// every alignment, edited pixels, new files of every kind, and the colour and alpha rules, as
// tables; each result is tilconv's file byte for byte, or tilconv's reason.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import {
  ALIGN_WORDS, difference, fixtures, paletteFor, read, runTilconv, tga32, til, tilFiles, writeWork,
} from './support.mjs';

const ALIGNS = ['left', 'x', 'right'];
const CAP = 'the picture has more than 67108864 pixels';
let pictures = 0;

// What tilconv -f til makes of a picture (rgba) with `args`: {output, reason}.
function tilconvImport(rgba, width, height, args) {
  pictures += 1;
  const input = writeWork(`import/picture${pictures}.tga`, tga32(rgba, width, height));
  return runTilconv(['-f', 'til', ...args], input, '.til');
}

// The module's encode as {output, reason}, like runTilconv's.
function encode(rgba, width, height, options) {
  try {
    return { output: til.encode(rgba, width, height, options), reason: null };
  } catch (error) {
    assert.ok(error instanceof Error);
    return { output: null, reason: error.message };
  }
}

function assertSameOutcome(actual, expected) {
  assert.equal(actual.reason, expected.reason);
  if (expected.output !== null) assert.equal(difference(actual.output, expected.output), null);
}

// A palette file's bytes: 8 bytes that are not read, then red, green, blue and 0 of each entry.
function paletteFile(palette) {
  const bytes = new Uint8Array(8 + 1024);
  for (let i = 0; i < 256; i += 1) bytes.set(palette.subarray(3 * i, 3 * i + 3), 8 + 4 * i);
  return bytes;
}

// Written back against the original, with tilconv's --like on the same picture.
function againstOriginal(name, align, rgba, width, height) {
  const bytes = read(name);
  const options = { like: bytes, align, palette: paletteFor(bytes, null, name) };
  if (!options.palette) delete options.palette;
  const expected = tilconvImport(rgba, width, height,
    ['--like', path.join(fixtures, name), '-a', ALIGN_WORDS[align]]);
  return { actual: encode(rgba, width, height, options), expected };
}

const decoding = tilFiles.filter((name) => name !== 'sprite_spl_missing.til');
for (const name of decoding) {
  const rows = til.header(read(name)).type === 3;
  for (const align of rows ? ALIGNS : ['x']) {
    test(`round trip: ${name} align ${align} comes back as tilconv --like gives it`, () => {
      const bytes = read(name);
      const picture = til.decode(bytes, { align, palette: paletteFor(bytes, null, name) });
      const { actual, expected } = againstOriginal(name, align, picture.rgba, picture.width,
        picture.height);
      assertSameOutcome(actual, expected);
    });
  }
}

for (const name of ['landscape.til', 'gradient16.til', 'gem.til', 'ball.til']) {
  for (const align of ALIGNS) {
    test(`round trip: the sample ${name} align ${align} comes back byte for byte`, () => {
      const bytes = read(name);
      const palette = paletteFor(bytes, null, name);
      const picture = til.decode(bytes, { align, palette });
      const options = palette ? { like: bytes, align, palette } : { like: bytes, align };
      const back = til.encode(picture.rgba, picture.width, picture.height, options);
      assert.equal(difference(back, bytes), null);
    });
  }
}

// One covered pixel of the middle row takes the colour of another palette entry (or of another
// 16-bit value): the file changes in that row only.
const edits = [
  ['landscape.til', 'x'], ['gradient16.til', 'x'], ['gem.til', 'left'], ['gem.til', 'x'],
  ['gem.til', 'right'], ['ball.til', 'x'], ['sprite_rows.til', 'right'], ['rgb565_7x5.til', 'x'],
];
for (const [name, align] of edits) {
  test(`edited pixel: ${name} align ${align} changes only its row, as tilconv writes it`, () => {
    const bytes = read(name);
    const palette = paletteFor(bytes, null, name);
    const picture = til.decode(bytes, { align, palette });
    const { width, height } = picture;
    // The first covered cell from the middle row on.
    const covered = picture.rgba.findIndex((v, i) => i % 4 === 3 && v !== 0 &&
      Math.floor(i / 4 / width) >= height >> 1);
    const y = Math.floor(covered / 4 / width);
    const x = Math.floor(covered / 4) % width;
    const at = 4 * (y * width + x);
    const rgba = new Uint8ClampedArray(picture.rgba);
    if (picture.palette) {
      const entry = (picture.indices[y * width + x] + 1) & 255;
      rgba.set(picture.palette.subarray(3 * entry, 3 * entry + 3), at);
    } else {
      rgba.set([rgba[at] ^ 0x80, rgba[at + 1], rgba[at + 2]], at);
    }
    const { actual, expected } = againstOriginal(name, align, rgba, width, height);
    assertSameOutcome(actual, expected);
    assert.notEqual(difference(actual.output, bytes), null);

    const edited = til.decode(actual.output, { align, palette });
    const before = til.decode(bytes, { align, palette });
    assert.equal(difference(edited.rgba, rgba, 4, width), null);
    const rowBytes = 4 * width;
    for (let row = 0; row < height; row += 1) {
      if (row === y) continue;
      const slice = (p) => p.rgba.subarray(row * rowBytes, (row + 1) * rowBytes);
      assert.equal(difference(slice(edited), slice(before)), null, `row ${row}`);
    }
  });
}

// New files of each kind, without an original.
const kinds = [
  { kind: 'rgb565', name: 'gradient16.til', args: [] },
  { kind: 'paletted', name: 'landscape.til', args: [], ownPalette: true },
  { kind: 'sprite', name: 'gem.til', args: [], ownPalette: true },
  { kind: 'sprite-spl', name: 'ball.til', args: ['--palette-number', '6'], paletteNumber: 6 },
  { kind: 'sprite', name: 'sprite_rows.til', args: [], ownPalette: true },
  // A sprite's transparent cells have no place in a picture of type 1.
  { kind: 'paletted', name: 'gem.til', args: [], ownPalette: true, refused: true },
];
for (const { kind, name, args, ownPalette, paletteNumber, refused } of kinds) {
  test(`new file: ${name} as kind ${kind} is what tilconv --kind ${kind} writes`, () => {
    const bytes = read(name);
    const picture = til.decode(bytes, { palette: paletteFor(bytes, null, name) });
    const options = { kind };
    const tilconvArgs = ['--kind', kind, ...args];
    let palette = null;
    if (ownPalette) palette = paletteFile(picture.palette);
    else if (paletteNumber !== undefined) palette = read('7.spl');
    if (palette) {
      options.palette = palette;
      tilconvArgs.push('-p', writeWork(`palettes/${name}.spl`, palette));
    }
    if (paletteNumber !== undefined) options.paletteNumber = paletteNumber;
    const expected = tilconvImport(picture.rgba, picture.width, picture.height, tilconvArgs);
    assertSameOutcome(encode(picture.rgba, picture.width, picture.height, options), expected);
    assert.equal(expected.output === null, Boolean(refused));
  });
}

// The colour and alpha rules: a picture changed at a few cells, with and without the options
// that decide it.
function changed(name, change) {
  const bytes = read(name);
  const picture = til.decode(bytes, { palette: paletteFor(bytes, null, name) });
  const rgba = new Uint8ClampedArray(picture.rgba);
  change(rgba, picture.width);
  return { bytes, rgba, width: picture.width, height: picture.height };
}
const offPalette = (rgba, width) => {
  for (const [x, y] of [[3, 4], [100, 150], [319, 199]]) rgba[4 * (y * width + x)] ^= 1;
};
const partlyTransparent = (rgba, width) => {
  for (const [x, y, alpha] of [[64, 56, 128], [60, 50, 10], [70, 60, 250]]) {
    rgba[4 * (y * width + x) + 3] = alpha;
  }
};
const transparent = (rgba, width) => { rgba[4 * (10 * width + 20) + 3] = 0; };
const rules = [
  { label: 'colours off the palette', name: 'landscape.til', change: offPalette, options: {}, args: [] },
  { label: 'colours off the palette, nearest', name: 'landscape.til', change: offPalette,
    options: { nearest: true }, args: ['--nearest'] },
  { label: 'partly transparent pixels', name: 'gem.til', change: partlyTransparent, options: {}, args: [] },
  { label: 'partly transparent pixels, threshold 128', name: 'gem.til', change: partlyTransparent,
    options: { alphaThreshold: 128 }, args: ['--alpha-threshold', '128'] },
  { label: 'partly transparent pixels, threshold 255', name: 'gem.til', change: partlyTransparent,
    options: { alphaThreshold: 255 }, args: ['--alpha-threshold', '255'] },
  { label: 'a transparent pixel in a picture of type 1', name: 'landscape.til', change: transparent,
    options: {}, args: [] },
  { label: 'a 16-bit colour no 16-bit value shows', name: 'gradient16.til', change: offPalette,
    options: {}, args: [] },
];
for (const { label, name, change, options, args } of rules) {
  test(`rules: ${label} (${name}) as tilconv decides`, () => {
    const { bytes, rgba, width, height } = changed(name, change);
    const expected = tilconvImport(rgba, width, height, ['--like', path.join(fixtures, name), ...args]);
    assertSameOutcome(encode(rgba, width, height, { like: bytes, ...options }), expected);
  });
}

test('rules: a picture of another size than its original, as tilconv refuses it', () => {
  const gem = til.decode(read('gem.til'));
  const expected = tilconvImport(gem.rgba, gem.width, gem.height,
    ['--like', path.join(fixtures, 'landscape.til')]);
  assert.notEqual(expected.reason, null);
  assertSameOutcome(encode(gem.rgba, gem.width, gem.height, { like: read('landscape.til') }), expected);
});

// What the module refuses before the codec sees anything, and the codec's refusals of its own.
const landscape = til.decode(read('landscape.til'));
const refusals = [
  [{ like: read('landscape.til'), kind: 'paletted' }, 'encode needs one of like or kind'],
  [{}, 'encode needs one of like or kind'],
  [{ kind: 'bitmap' }, "unknown kind 'bitmap' (paletted, rgb565, sprite or sprite-spl)"],
  [{ kind: 'sprite-spl', palette: read('7.spl') }, "kind 'sprite-spl' needs paletteNumber"],
  [{ kind: 'sprite', paletteNumber: 3 }, "paletteNumber goes with kind 'sprite-spl'"],
  [{ kind: 'sprite-spl', paletteNumber: -1 }, 'paletteNumber must be a whole number from 0 to 2147483646'],
  [{ kind: 'rgb565', alphaThreshold: 0 }, 'alphaThreshold must be a whole number from 1 to 255'],
  [{ kind: 'rgb565', alphaThreshold: 256 }, 'alphaThreshold must be a whole number from 1 to 255'],
  [{ kind: 'rgb565', align: 'centre' }, "unknown align 'centre' (left, offset or right)"],
  [{ kind: 'paletted' }, 'a paletted file needs a palette: pass a palette file\'s bytes as palette'],
  [{ like: read('ball.til') }, 'cannot open the palette file 7.spl: no palette was given (pass its bytes as palette)'],
  [{ like: new Uint8Array([2, 0]) }, 'original: unsupported type 2'],
  [{ like: Uint8Array.from([1, 0, 0, 32, 1, 32]) }, `original: ${CAP}`],
];
for (const [options, reason] of refusals) {
  test(`refused: encode with ${JSON.stringify(Object.keys(options))} -> ${reason}`, () => {
    assert.throws(() => til.encode(landscape.rgba, landscape.width, landscape.height, options),
      (e) => e instanceof Error && e.message === reason);
  });
}

test('refused: a picture past the cap, and bytes that do not match the size', () => {
  assert.throws(() => til.encode(new Uint8Array(0), 8193, 8192, { kind: 'rgb565' }), { message: CAP });
  assert.throws(() => til.encode(new Uint8Array(15), 2, 2, { kind: 'rgb565' }),
    { message: "the picture's bytes do not match its size" });
  assert.throws(() => til.encode(new Uint8Array(0), -1, 2, { kind: 'rgb565' }),
    { message: 'width must be a whole number from 0' });
  assert.throws(() => til.encode('pixels', 1, 1, { kind: 'rgb565' }), TypeError);
});
