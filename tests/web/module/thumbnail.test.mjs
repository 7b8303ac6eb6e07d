// thumbnail against tilconv --thumbnail: every fixture that decodes, in boxes it fits and boxes it
// does not. A picture that fits is its own thumbnail (decode's pixels); a larger one has the pixels
// of tilconv's preview of that size, the uncovered cells of a sprite in its alpha.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { difference, fixtures, paletteFor, read, readPng, til, tilconv, tilFiles, work } from './support.mjs';

const decoding = tilFiles.filter((name) => name !== 'sprite_spl_missing.til');

// tilconv's preview of a fixture as RGBA, or its reason.
function tilconvThumbnail(name, size) {
  fs.mkdirSync(path.join(work, 'thumbnails'), { recursive: true });
  const output = path.join(work, 'thumbnails', `${name.replace(/\W+/g, '-')}-${size}.png`);
  const run = spawnSync(tilconv, ['--thumbnail', String(size), path.join(fixtures, name), output], { encoding: 'utf8' });
  if (run.status !== 0) return { reason: run.stderr };
  return readPng(new Uint8Array(fs.readFileSync(output)));
}

for (const name of decoding) {
  for (const size of [128, 16, 1]) {
    test(`thumbnail: ${name} in a box of ${size}`, () => {
      const bytes = read(name);
      const palette = paletteFor(bytes, null, name);
      const thumb = til.thumbnail(bytes, { palette, size });
      const picture = til.decode(bytes, { palette });
      assert.deepEqual([thumb.width, thumb.height, thumb.type, thumb.sub], [picture.width, picture.height, picture.type, picture.sub]);
      if (picture.width === 0 || picture.height === 0) {
        assert.equal(thumb.thumbnail, null);
        return;
      }
      const { width, height, rgba } = thumb.thumbnail;
      assert.ok(rgba instanceof Uint8ClampedArray);
      if (picture.width <= size && picture.height <= size) {
        assert.deepEqual([width, height], [picture.width, picture.height]);
        assert.equal(difference(rgba, picture.rgba, 4, width), null);
        return;
      }
      const expected = tilconvThumbnail(name, size);
      assert.equal(expected.reason, undefined);
      assert.deepEqual([width, height], [expected.width, expected.height]);
      assert.equal(difference(rgba, expected.rgba, 4, width), null);
    });
  }
}

test('thumbnail: refusals are the decode\'s, and the size is a whole number from 1', () => {
  assert.throws(() => til.thumbnail(new Uint8Array(0)), { message: 'an empty file, not a .til file' });
  assert.throws(() => til.thumbnail(read('sprite_spl_missing.til')), { message: /^cannot open its palette file 1000\.spl: / });
  for (const size of [0, -1, 1.5, '128']) {
    assert.throws(() => til.thumbnail(read('gem.til'), { size }), { message: 'size must be a whole number from 1' });
  }
});
