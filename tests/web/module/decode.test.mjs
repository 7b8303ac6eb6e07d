// decode, toTga and header against tilconv: every fixture (every kind, rows of every placement,
// odd sizes, a file cut short) in every alignment, with its own palette and through another one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import {
  difference, fixtures, paletteFor, read, readPng, runTilconv, til, tilconv, tilconvOutput, tilFiles,
  writeWork,
} from './support.mjs';

const ALIGNS = ['left', 'x', 'right'];

// The fixtures that decode (the one whose palette file is missing is an error case).
const decoding = tilFiles.filter((name) => name !== 'sprite_spl_missing.til');
const cases = [];
for (const name of decoding) {
  const rows = til.header(read(name)).type === 3;
  for (const align of rows ? ALIGNS : ['x']) {
    for (const palette of [null, 'pal.alt']) cases.push({ name, align, palette });
  }
}

for (const { name, align, palette } of cases) {
  const label = `${name} align ${align}${palette ? ` palette ${palette}` : ''}`;

  test(`decode: ${label} has tilconv's colours`, () => {
    const bytes = read(name);
    const picture = til.decode(bytes, { align, palette: paletteFor(bytes, palette, name) });
    const tga = tilconvOutput(name, { align, palette });
    assert.equal(picture.width, tga[12] | (tga[13] << 8));
    assert.equal(picture.height, tga[14] | (tga[15] << 8));
    assert.ok(picture.rgba instanceof Uint8ClampedArray);
    const expected = new Uint8Array(picture.width * picture.height * 4);
    for (let i = 0; i < picture.width * picture.height; i += 1) {
      expected.set([tga[18 + 3 * i + 2], tga[18 + 3 * i + 1], tga[18 + 3 * i], picture.rgba[4 * i + 3]],
        4 * i);
    }
    assert.equal(difference(picture.rgba, expected, 4, picture.width), null);
  });

  test(`decode: ${label} is transparent exactly where tilconv --transparent says`, () => {
    const bytes = read(name);
    const picture = til.decode(bytes, { align, palette: paletteFor(bytes, palette, name) });
    const extra = picture.type === 3 ? ['--transparent'] : [];
    const png = readPng(tilconvOutput(name, { align, palette, format: 'png', extra }));
    const alpha = (rgba) => rgba.filter((_, i) => i % 4 === 3);
    assert.equal(difference(alpha(picture.rgba), alpha(png.rgba), 1, picture.width), null);
  });

  test(`toTga: ${label} is tilconv's file byte for byte`, () => {
    const bytes = read(name);
    const tga = til.toTga(bytes, { align, palette: paletteFor(bytes, palette, name) });
    assert.ok(tga instanceof Uint8Array);
    assert.equal(difference(tga, tilconvOutput(name, { align, palette })), null);
  });
}

// The indices and the whole palette, as tilconv -f png writes them into an indexed PNG.
for (const name of decoding) {
  const bytes = read(name);
  const { type, sub } = til.header(bytes);
  if (type === 1 && sub === 0) {
    test(`decode: ${name} (16-bit) has no indices and no palette`, () => {
      const picture = til.decode(bytes);
      assert.equal(picture.indices, undefined);
      assert.equal(picture.palette, undefined);
    });
    continue;
  }
  test(`decode: ${name} has tilconv's indices and palette`, () => {
    const picture = til.decode(bytes, { palette: paletteFor(bytes, null, name) });
    const png = readPng(tilconvOutput(name, { format: 'png' }));
    assert.equal(difference(picture.indices, png.indices, 1, picture.width), null);
    assert.equal(difference(picture.palette, png.palette), null);
  });
}

test('header: every fixture as tilconv --info --json states it', () => {
  const lines = execFileSync(tilconv, ['-i', '--json', ...tilFiles.map((n) => path.join(fixtures, n))],
    { encoding: 'utf8' }).trim().split('\n').map((line) => JSON.parse(line));
  assert.equal(lines.length, tilFiles.length);
  for (const info of lines) {
    assert.deepEqual(til.header(read(path.relative(fixtures, info.file))), {
      type: info.type, sub: info.sub, width: info.width, height: info.height,
      // tilconv names the palette file beside the file; the module, the name it looks for.
      paletteFile: info.palette_file && path.basename(info.palette_file),
    }, info.file);
  }
});

test('decode: the arrays are the caller\'s, untouched by later calls', () => {
  const first = til.decode(read('landscape.til'));
  const copy = first.rgba.slice();
  til.decode(read('gradient16.til'));
  til.decode(read('gem.til'), { align: 'right' });
  assert.equal(difference(first.rgba, copy), null);
});

test('decode: accepts an ArrayBuffer, a Buffer and a view into a larger buffer alike', () => {
  const bytes = read('gem.til');
  const expected = til.decode(bytes).rgba;
  const padded = new Uint8Array(bytes.length + 10);
  padded.set(bytes, 5);
  for (const input of [bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length),
    Buffer.from(bytes), padded.subarray(5, 5 + bytes.length)]) {
    assert.equal(difference(til.decode(input).rgba, expected), null);
  }
});

test('decodeView: every fixture in every alignment shows decode\'s arrays, and gives back what its function returns', () => {
  for (const name of decoding) {
    for (const align of ALIGNS) {
      const bytes = read(name);
      const options = { align, palette: paletteFor(bytes, null, name) };
      const copied = til.decode(bytes, options);
      const returned = til.decodeView(bytes, options, (picture) => {
        assert.deepEqual(Object.keys(picture), Object.keys(copied), name);
        for (const key of ['width', 'height', 'type', 'sub']) assert.equal(picture[key], copied[key]);
        assert.ok(picture.rgba instanceof Uint8ClampedArray);
        for (const key of ['rgba', 'indices', 'palette']) {
          if (copied[key]) assert.equal(difference(picture[key], copied[key]), null, `${name} ${key}`);
        }
        return `${name} seen`;
      });
      assert.equal(returned, `${name} seen`);
    }
  }
});

test('decodeView: a failure throws the reason without calling the function', () => {
  let called = false;
  assert.throws(() => til.decodeView(new Uint8Array([2, 0]), {}, () => { called = true; }),
    { message: 'unsupported type 2' });
  assert.throws(() => til.decodeView(read('sprite_spl_missing.til'), undefined, () => { called = true; }),
    /^Error: cannot open its palette file 1000\.spl/);
  assert.equal(called, false);
  assert.throws(() => til.decodeView(read('gem.til'), {}), TypeError);
  // An exception of the function goes to the caller, and the codec goes on.
  assert.throws(() => til.decodeView(read('gem.til'), {}, () => { throw new RangeError('drawn'); }),
    RangeError);
  assert.equal(til.decode(read('gem.til')).width, 128);
});

// Palette files of any length are read as tilconv -p reads them: what they hold from byte 8 on,
// 0 for the entries they do not reach, nothing at all when they end before byte 9. The sprite-spl
// picture lies in a folder of its own: the palette given is all it has (with its numbered palette
// file beside it, tilconv would keep that one's colours where the palette given holds none).
const lone = writeWork('lone/ball.til', read('ball.til'));
const full = read('pal.alt');
const paletteFiles = [
  ['empty', new Uint8Array(0)], ['5 bytes', full.subarray(0, 5)], ['8 bytes', full.subarray(0, 8)],
  ['9 bytes', full.subarray(0, 9)], ['100 bytes', full.subarray(0, 100)],
  ['2000 bytes', Uint8Array.from({ length: 2000 }, (_, i) => (i * 37) & 255)],
];
for (const [label, palette] of paletteFiles) {
  for (const name of ['landscape.til', 'gem.til', 'ball.til', 'gradient16.til']) {
    test(`palette file of ${label}: ${name} as tilconv -p draws it`, () => {
      const file = writeWork(`palettes/${label.replace(/\W+/g, '-')}.spl`, palette);
      const input = name === 'ball.til' ? lone : path.join(fixtures, name);
      const run = runTilconv(['-p', file], input, '.tga');
      assert.equal(difference(til.toTga(read(name), { palette }), run.output), null);
    });
  }
}
