// The module never dies: lengths past 32 bits are refused as the lengths they are, options are
// checked in the module's words, a refusal leaves the codec as it was, and an instance that fails
// (a trap) or grew large is replaced inside the codec object, so that the next call works.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { difference, fixtures, modulePath, read, til, tilconv } from './support.mjs';

const TOO_LONG = 'the .til file is longer than the 268435456 bytes a stream may have';
const CAP = 'the picture has more than 67108864 pixels';

// The codec still decodes, to the same pixels as before.
const gem = read('gem.til');
const gemPixels = til.decode(gem).rgba;
function assertStillWorks(codec) {
  assert.equal(difference(codec.decode(gem).rgba, gemPixels), null);
}

// 2^32 bytes of zeros whose pages are never touched but the first: a length that wraps to 0 in a
// 32-bit size.
const huge = new Uint8Array(2 ** 32);
huge.set(read('landscape.til'));
const landscape = til.decode(read('landscape.til'));

const lengths = [
  ['decode of 2^32 bytes', () => til.decode(huge), TOO_LONG],
  ['toTga of 2^32 bytes', () => til.toTga(huge), TOO_LONG],
  ['decodeView of 2^32 bytes', () => til.decodeView(huge, null, () => {}), TOO_LONG],
  ['thumbnail of 2^32 bytes', () => til.thumbnail(huge), TOO_LONG],
  ['encode like 2^32 bytes', () => til.encode(landscape.rgba, 320, 200, { like: huge }), `original: ${TOO_LONG}`],
  ['encode of 2^32 rgba bytes for 1 x 1', () => til.encode(huge, 1, 1, { kind: 'rgb565' }),
    "the picture's bytes do not match its size"],
  ['encode of 2^32 rgba bytes for 32768 x 32768', () => til.encode(huge, 32768, 32768, { kind: 'rgb565' }), CAP],
  ['encode of 2^32 rgba bytes for 65536 x 16384', () => til.encode(huge, 65536, 16384, { kind: 'rgb565' }), CAP],
  ['decode with a palette of 2^32 bytes', () => til.decode(read('ball.til'), { palette: huge.subarray(100) }), null],
];
for (const [label, call, reason] of lengths) {
  test(`lengths: ${label} -> ${reason ?? 'decoded'}`, () => {
    if (reason === null) {
      // Only a palette file's block is read from the start of a palette: the rest is not copied.
      assert.equal(call().width, til.decode(read('ball.til'), { palette: new Uint8Array(1032) }).width);
    } else {
      assert.throws(call, (e) => e instanceof Error && e.message === reason && e.code === 'Refused');
    }
    assertStillWorks(til);
  });
}

test('lengths: the header of 2^32 bytes is read from its start, its length told', () => {
  assert.deepEqual(til.header(huge), { type: 1, sub: 1, width: 320, height: 200, paletteFile: null });
});

// Options in the module's words: none is none, anything else is checked.
const options = [
  ['decode with null options', () => difference(til.decode(gem, null).rgba, gemPixels), null],
  ['toTga with null options', () => difference(til.toTga(gem, null), til.toTga(gem)), null],
  ['thumbnail with null options', () => difference(til.thumbnail(gem, null).thumbnail.rgba, til.thumbnail(gem).thumbnail.rgba), null],
  ['options that are a text', () => til.decode(gem, 'x'), TypeError],
  ['options that are an array', () => til.toTga(gem, []), TypeError],
  ['an unknown option', () => til.decode(gem, { colour: 1 }), "unknown option 'colour' of decode (palette or align)"],
  ['size given to decode', () => til.decode(gem, { size: 1 }), "unknown option 'size' of decode (palette or align)"],
  ['a NUL in kind', () => til.encode(landscape.rgba, 320, 200, { kind: 'sprite\0x', palette: read('7.spl') }),
    'kind must not hold a NUL character'],
  ['a NUL in align', () => til.decode(gem, { align: 'left\0' }), 'align must not hold a NUL character'],
  ['a kind that is no text', () => til.encode(landscape.rgba, 320, 200, { kind: 3 }), 'kind must be a text'],
  ['nearest that is no boolean', () => til.encode(landscape.rgba, 320, 200, { like: read('landscape.til'), nearest: 'yes' }),
    'nearest must be true or false'],
  ["align 'x' is 'offset'", () => difference(til.toTga(gem, { align: 'x' }), til.toTga(gem, { align: 'offset' })), null],
  ['align by another name', () => til.decode(gem, { align: 'centre' }), "unknown align 'centre' (left, offset or right)"],
];
for (const [label, call, expected] of options) {
  test(`options: ${label}`, () => {
    if (expected === TypeError) assert.throws(call, TypeError);
    else if (typeof expected === 'string' && expected.includes(' ')) assert.throws(call, { message: expected });
    else assert.equal(call(), expected);
    assertStillWorks(til);
  });
}

test('refusals as data: the reason, its code, its hint and its facts beside the words', () => {
  const error = (() => {
    try {
      til.decode(read('sprite_spl_missing.til'));
    } catch (e) {
      return e;
    }
    return null;
  })();
  assert.equal(error.message, 'cannot open its palette file 1000.spl: no palette was given (pass its bytes as palette)');
  assert.equal(error.reason, 'cannot open its palette file 1000.spl: no palette was given');
  assert.equal(error.code, 'NoPalette');
  assert.equal(error.hint, 'GivePaletteFile');
  assert.equal(error.facts.fileName, '1000.spl');
  assert.throws(() => til.decode(new Uint8Array([1, 0, 0, 32, 1, 32])),
    (e) => e.code === 'Refused' && e.hint === null && e.facts.pixels === 2 ** 26 + 2 ** 13);
});

test('facts: the kinds, alignments and caps come from the codec', () => {
  assert.deepEqual(til.kindNames, ['paletted', 'rgb565', 'sprite', 'sprite-spl']);
  assert.deepEqual(til.kinds.map(({ name, type, sub }) => [name, type, sub]),
    [['paletted', 1, 1], ['rgb565', 1, 0], ['sprite', 3, 1], ['sprite-spl', 3, 0]]);
  assert.deepEqual(til.alignments, ['left', 'offset', 'right']);
  assert.equal(til.defaultAlignment, 'offset');
  assert.deepEqual([til.alignmentNamed('x'), til.alignmentNamed('offset'), til.alignmentNamed('middle')],
    ['offset', 'offset', null]);
  assert.equal(til.caps.maxPixels, 2 ** 26);
  assert.equal(til.caps.maxFileBytes, 2 ** 28);
  assert.equal(til.caps.paletteFileBytes, 1032);
});

// A codec whose instances fail on demand: each instance is the real one, its exports wrapped so
// that, once `trap` is set, the next call into it throws what a WebAssembly trap throws.
async function codecThatTraps() {
  const { loadCodec } = await import(modulePath);
  const wasm = new WebAssembly.Module(fs.readFileSync(new URL('quorvex-til.wasm', pathToFileURL(modulePath))));
  const control = { trap: false, instances: [] };
  const codec = await loadCodec({
    instantiateWasm(imports, receive) {
      const instance = new WebAssembly.Instance(wasm, imports);
      const exports = {};
      for (const [name, value] of Object.entries(instance.exports)) {
        exports[name] = typeof value !== 'function' ? value : (...args) => {
          if (control.trap) {
            control.trap = false;
            throw new WebAssembly.RuntimeError('Aborted(). Build with -s ASSERTIONS=1 for more info.');
          }
          return value(...args);
        };
      }
      control.instances.push(instance);
      receive({ exports }, wasm);
      return exports;
    },
  });
  return { codec, control };
}

test('a trap: the caller gets an Error with a reason, and the next call works', async () => {
  const { codec, control } = await codecThatTraps();
  for (const call of [(c) => c.decode(gem), (c) => c.toTga(gem), (c) => c.header(gem),
    (c) => c.encode(landscape.rgba, 320, 200, { like: read('landscape.til') })]) {
    control.trap = true;
    assert.throws(() => call(codec), (e) => e instanceof Error && e.code === 'ModuleFailed' &&
      !e.message.includes('Aborted') && e.message.startsWith('the codec failed on this input'));
    assertStillWorks(codec);
  }
  assert.equal(difference(codec.toTga(gem), til.toTga(gem)), null);
});

test('memory that grew past its bound is given back after the call', () => {
  // A 26-byte file that claims 8192 x 8192 pixels: a picture at the cap, whole in the module's
  // memory while decodeView runs, and none of it kept after. decode and toTga copy it out a few
  // rows at a time, and never hold it whole there.
  const big = new Uint8Array(read('landscape.til').subarray(0, 26));
  big.set([0, 32, 0, 32], 2);
  assert.equal(til.decodeView(big, null, (view) => view.rgba.length), 2 ** 28);
  assert.ok(til.memoryBytes < 2 ** 28, `${til.memoryBytes} bytes kept`);
  const picture = til.decode(big);
  assert.deepEqual([picture.width, picture.height, picture.rgba.length], [8192, 8192, 2 ** 28]);
  assert.deepEqual([...picture.rgba.subarray(2 ** 28 - 4)], [...picture.rgba.subarray(0, 4)]);
  assert.ok(til.memoryBytes < 2 ** 28, `${til.memoryBytes} bytes kept`);
  assertStillWorks(til);
});

test('a refusal leaves the codec as it was', () => {
  for (const call of [() => til.decode(new Uint8Array([2, 0])), () => til.decode(huge),
    () => til.encode(new Uint8Array(15), 2, 2, { kind: 'rgb565' })]) {
    assert.throws(call, Error);
    assertStillWorks(til);
  }
});

// The codec's words for a file and a pixel, as the viewer and tilconv word them.
const reported = ['landscape.til', 'gradient16.til', 'gem.til', 'ball.til', 'sprite_rows.til'];
for (const name of reported) {
  test(`words: the Info report of ${name} is tilconv --info's`, () => {
    const printed = execFileSync(tilconv, ['--info', path.join(fixtures, name)], { encoding: 'utf8' });
    const report = til.fileReport(read(name), name);
    assert.equal(report, printed);
  });
}

test('words: the report of a file of another kind is refused as decode refuses it', () => {
  assert.throws(() => til.fileReport(new Uint8Array([2, 0]), 'x.til'), { message: 'unsupported type 2' });
});

// Each kind's pixels described from what decode gave: the index and its palette colour, the
// 16-bit value whose colour decode gave, and the cells no row covers.
const described = [
  ['landscape.til', (p, cell) => `index ${p.indices[cell]} (r ${p.palette[3 * p.indices[cell]]}, g ${p.palette[3 * p.indices[cell] + 1]}, b ${p.palette[3 * p.indices[cell] + 2]})`],
  ['gem.til', (p, cell) => (p.rgba[4 * cell + 3] === 0 ? 'not covered' : `index ${p.indices[cell]} (r ${p.rgba[4 * cell]}, g ${p.rgba[4 * cell + 1]}, b ${p.rgba[4 * cell + 2]})`)],
  ['gradient16.til', (p, cell) => {
    const [r, g, b] = p.rgba.subarray(4 * cell, 4 * cell + 3);
    const value = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    return `value 0x${value.toString(16).toUpperCase().padStart(4, '0')} (r ${r}, g ${g}, b ${b})`;
  }],
];
for (const [name, words] of described) {
  test(`words: every pixel of ${name} described as the viewer's tooltip words it`, () => {
    const picture = til.decode(read(name));
    let uncovered = 0;
    for (let y = 0; y < picture.height; y += 7) {
      for (let x = 0; x < picture.width; x += 5) {
        const cell = y * picture.width + x;
        const text = til.describePixel(picture, x, y);
        assert.equal(text, `x ${x}, y ${y}: ${words(picture, cell)}`);
        if (text.endsWith('not covered')) uncovered += 1;
      }
    }
    if (name === 'gem.til') assert.ok(uncovered > 0);
    assert.equal(til.describePixel(picture, picture.width, 0), '');
    assert.equal(til.describePixel(picture, -1, 0), '');
  });
}
