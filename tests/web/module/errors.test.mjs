// Files nobody checked: every failure is an Error with tilconv's reason, a picture past the cap is
// refused from its header, and a broken file that tilconv converts is converted to the same bytes.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import {
  difference, fixtures, read, runTilconv, til, writeWork,
} from './support.mjs';

const CAP = 'the picture has more than 67108864 pixels';

// A copy of `bytes` with little-endian 16-bit values set at offsets.
function patched(bytes, values) {
  const copy = new Uint8Array(bytes);
  for (const [offset, value] of Object.entries(values)) {
    copy[Number(offset)] = value & 255;
    copy[Number(offset) + 1] = value >> 8;
  }
  return copy;
}

// Deterministic noise, so that a failure can be run again.
function noise(length, seed) {
  const bytes = new Uint8Array(length);
  let state = seed;
  for (let i = 0; i < length; i += 1) {
    state = (state * 1103515245 + 12345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

// Every call of the module on a file fails with this reason, or none does.
function assertRefused(bytes, reason, options = {}) {
  assert.throws(() => til.header(bytes), (e) => e instanceof Error && e.message === reason);
  for (const call of [til.decode, til.toTga]) {
    assert.throws(() => call.call(til, bytes, options), (e) => e instanceof Error && e.message === reason);
  }
}

// Files the header refuses, with tilconv's reason where tilconv refuses them too.
const refused = [
  { label: 'an empty file', bytes: new Uint8Array(0), reason: 'an empty file, not a .til file', tilconv: true },
  { label: 'one byte', bytes: new Uint8Array([3]), reason: 'unsupported type 3', tilconv: false },
  { label: 'type 2', bytes: patched(read('landscape.til'), { 0: 2 }), reason: 'unsupported type 2', tilconv: true },
  { label: 'type 65535', bytes: patched(read('gem.til'), { 0: 65535 }), reason: 'unsupported type 65535', tilconv: true },
  { label: 'type 1 of 8193 x 8192', bytes: patched(read('landscape.til'), { 2: 8192, 4: 8193 }), reason: CAP },
  { label: 'type 1 of 65535 x 65535', bytes: patched(read('gradient16.til'), { 2: 65535, 4: 65535 }), reason: CAP },
  { label: 'type 3 of 65535 x 1025', bytes: patched(read('gem.til'), { 2: 1025, 4: 65535 }), reason: CAP },
  { label: 'a sprite-spl of 9000 x 9000', bytes: patched(read('ball.til'), { 2: 9000, 4: 9000 }), reason: CAP },
];
// One byte holds a type of 3 with the high byte missing; tilconv reads the same header, but a
// one-byte type-3 file has no size, and decodes to an empty picture there.
refused[1].bytes = new Uint8Array([2]);
refused[1].reason = 'unsupported type 2';
refused[1].tilconv = true;

// Files of other kinds, named for what they are as tilconv names them: its reason up to the hint
// that follows it, which names tilconv's own options (" (to turn it into one: -f til)").
const tga = new Uint8Array(44);
tga.set([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20]);
const tgaFooter = new Uint8Array(64);
tgaFooter.set(new TextEncoder().encode('TRUEVISION-XFILE.\0'), 64 - 18);
const foreign = [
  { label: 'a PNG picture', bytes: new Uint8Array([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]), reason: 'a PNG picture, not a .til file' },
  { label: 'a TGA picture', bytes: tga, reason: 'a TGA picture, not a .til file' },
  { label: 'a TGA picture told by its footer', bytes: tgaFooter, reason: 'a TGA picture, not a .til file' },
  { label: 'a palette file', bytes: new Uint8Array(1032).fill(0xee), reason: 'a palette file, not a .til file' },
  { label: 'a JPEG picture', bytes: new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0]), reason: 'a JPEG picture, not a .til file' },
  { label: 'a GIF picture', bytes: new TextEncoder().encode('GIF89a\x01\x00\x01\x00\x00\x00\x00'), reason: 'a GIF picture, not a .til file' },
];
for (const row of foreign) refused.push({ ...row, tilconv: true, hinted: true });

for (const { label, bytes, reason, tilconv, hinted } of refused) {
  test(`refused: ${label}`, () => {
    assertRefused(bytes, reason);
    if (tilconv) {
      const input = writeWork(`refused-${label.replace(/\W+/g, '-')}.til`, bytes);
      const said = runTilconv([], input, '.tga').reason;
      assert.equal(hinted ? said.replace(/ \([^()]*\)$/, '') : said, reason);
    }
  });
}

test('refused: a file of another kind is named by its header alone when its start, end and length are given', () => {
  // The page reads a header from the file's first bytes: a palette file is still told by its length.
  const palette = new Uint8Array(1032).fill(0xee);
  assert.throws(() => til.header(palette), { message: 'a palette file, not a .til file' });
  assert.throws(() => til.header(palette.subarray(0, 26)), { message: 'unsupported type 61166' });
});

test('refused: a sprite-spl file without its palette names the palette file it needs', () => {
  const bytes = read('sprite_spl_missing.til');
  const reason = 'cannot open its palette file 1000.spl: no palette was given (pass its bytes as palette)';
  for (const call of [til.decode, til.toTga]) {
    assert.throws(() => call.call(til, bytes), { message: reason });
  }
  // tilconv says the same of the file it looked for.
  const run = runTilconv([], path.join(fixtures, 'sprite_spl_missing.til'), '.tga');
  assert.match(run.reason, /^cannot open its palette file .*1000\.spl: /);
  // The header still reads: it says which palette file to give.
  assert.equal(til.header(bytes).paletteFile, '1000.spl');
});

test('at the cap: a header of exactly 2^26 pixels is read', () => {
  assert.deepEqual(til.header(patched(read('landscape.til'), { 2: 8192, 4: 8192 })),
    { type: 1, sub: 1, width: 8192, height: 8192, paletteFile: null });
});

test('refused: an unknown alignment and input that is no bytes', () => {
  assert.throws(() => til.decode(read('gem.til'), { align: 'middle' }),
    { message: "unknown align 'middle' (left, offset or right)" });
  assert.throws(() => til.toTga(read('gem.til'), { align: 1 }),
    { message: "unknown align '1' (left, offset or right)" });
  for (const value of ['gem.til', 42, null, [1, 3, 0]]) {
    assert.throws(() => til.decode(value), TypeError);
  }
  assert.throws(() => til.decode(read('ball.til'), { palette: 'pal.alt' }), TypeError);
});

// Files cut short anywhere, headers with lies in them and noise behind a good header: each gives
// tilconv's TGA bytes, or tilconv's reason.
const broken = [];
for (const name of ['landscape.til', 'gradient16.til', 'gem.til', 'ball.til', 'sprite_rows.til',
  'sprite_reversed.til', 'paletted_7x5.til']) {
  const bytes = read(name);
  for (const length of [1, 2, 3, 5, 16, 17, 21, 22, 25, 26, 27, 30, 60, bytes.length >> 1, bytes.length - 1]) {
    broken.push({ label: `${name} cut to ${length} bytes`, name, bytes: bytes.subarray(0, length) });
  }
  broken.push({ label: `${name} twice as wide`, name, bytes: patched(bytes, { 4: 2 * (bytes[4] | (bytes[5] << 8)) }) });
  broken.push({ label: `${name} with its palette offset past the end`, name,
    bytes: patched(patched(bytes, { 22: 0xfff0 }), { 24: 0x7fff }) });
}
for (const [type, flag] of [[1, 0], [1, 1], [3, 1], [3, 0]]) {
  for (const seed of [1, 2, 3]) {
    const bytes = noise(2000, seed * 7 + type);
    bytes.set([type, 0, 13 + seed, 0, 17 + seed, 0], 0);
    bytes[16] = flag;
    bytes.set([flag, 0, 5, 0, 0, 0], 20);
    broken.push({ label: `noise of type ${type} palette flag ${flag} seed ${seed}`, name: 'ball.til', bytes });
  }
}

for (const { label, bytes } of broken) {
  test(`broken: ${label} as tilconv takes it`, () => {
    const input = writeWork(`broken/${label.replace(/\W+/g, '-')}.til`, bytes);
    // Every paletted file is drawn through 7.spl, as tilconv -p draws it.
    const palette = read('7.spl');
    const run = runTilconv(['-p', path.join(fixtures, '7.spl')], input, '.tga');
    let tga = null;
    let reason = null;
    try {
      tga = til.toTga(bytes, { palette });
    } catch (error) {
      assert.ok(error instanceof Error);
      reason = error.message;
    }
    assert.equal(reason, run.reason);
    if (tga !== null) assert.equal(difference(tga, run.output), null);
  });
}

test('refused: a file longer than 2^28 bytes, by its length alone; its header still reads', () => {
  // Pages of zeros that are never touched: the module copies none of it.
  const long = new Uint8Array(2 ** 28 + 1);
  long.set(read('landscape.til'));
  const reason = 'the .til file is longer than the 268435456 bytes a stream may have';
  assert.deepEqual(til.header(long), { type: 1, sub: 1, width: 320, height: 200, paletteFile: null });
  assert.throws(() => til.decode(long), { message: reason });
  assert.throws(() => til.toTga(long), { message: reason });
  assert.throws(() => til.decodeView(long, {}, () => {}), { message: reason });
  const picture = til.decode(read('landscape.til'));
  assert.throws(() => til.encode(picture.rgba, 320, 200, { like: long }), { message: `original: ${reason}` });
  // At the limit the file is read.
  assert.equal(til.decodeView(long.subarray(0, 2 ** 28), {}, (p) => p.width), 320);
});
