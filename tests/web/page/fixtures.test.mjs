// The generated test files of every kind in the page (odd sizes, asymmetric pictures, sprites with
// rows clipped at either edge, anchored, empty, stored in reverse, every transparency case, files
// cut short): in every alignment the canvas holds tilconv's pixels, and the TGA and PNG downloads
// are tilconv's bytes, palette and indices. A file tilconv cannot convert fails on its tile.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { join } from 'node:path';
import { readdirSync, rmSync } from 'node:fs';
import {
  canvasPixels,
  downloadOf,
  openTile,
  openedFolder,
  readPng,
  run,
  shownAlign,
  shownTiles,
  temporaryFolder,
  tilconvBytes,
  tilconvPath,
  tilgenPath,
  waitShown,
} from './support.mjs';

const kTilconvAlign = { left: 'left', x: 'offset', right: 'right' };
// Files the page refuses by its own words where tilconv names the path it looked for.
const kMissingPalette = { 'python/sprite_spl_missing.til': /^cannot open its palette file 1000\.spl: / };

const files = [];
const opened = openedFolder(() => {
  const folder = temporaryFolder('quorvex-fixtures-');
  for (const set of ['plugins', 'python']) {
    run(tilgenPath, ['--fixtures', set, join(folder, set)]);
    for (const name of readdirSync(join(folder, set)).sort()) if (name.endsWith('.til')) files.push(`${set}/${name}`);
  }
  return folder;
});

const pagePath = (file) => `${opened.name}/${file}`;

async function setAlign(page, align) {
  if ((await shownAlign(page)) === align || !(await page.isVisible('#align-buttons'))) return;
  await page.evaluate(() => {
    document.body.dataset.viewer = '';
  });
  await page.click(`#align-${align}`);
  await waitShown(page);
}

function tilconvOutcome(file) {
  const out = temporaryFolder();
  try {
    return run(tilconvPath, ['-q', '-o', out, join(opened.folder, file)], { allowFailure: true });
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

describe('generated files of every kind and alignment', () => {
  // The list is made in before(); the tests are made per file once it is known.
  test('every file', async (t) => {
    const { page } = opened.session;
    assert.ok(files.length > 10);
    // The tiles as the gallery shows them, before the viewer takes its place.
    const tiles = new Map((await shownTiles(page)).map((tile) => [tile.path, tile]));
    for (const file of files) {
      const outcome = tilconvOutcome(file);
      const entry = tiles.get(pagePath(file));
      if (outcome.status !== 0) {
        await t.test(`${file} fails on its tile`, () => {
          assert.equal(entry.kind, 'failed');
          if (kMissingPalette[file]) assert.match(entry.error, kMissingPalette[file]);
          else assert.equal(`tilconv: ${join(opened.folder, file)}: ${entry.error}\n`, outcome.stderr);
        });
        continue;
      }
      const sprite = entry.kind.startsWith('sprite');
      for (const align of sprite ? ['left', 'x', 'right'] : ['x']) {
        await t.test(`${file}, align ${align}`, async () => {
          if (!(await page.locator('#viewer').isHidden()) && (await page.textContent('#viewer-name')) === pagePath(file)) {
            await setAlign(page, align);
          } else {
            await openTile(page, pagePath(file));
            await setAlign(page, align);
          }
          const options = ['-a', kTilconvAlign[align]];
          const expected = readPng(tilconvBytes(join(opened.folder, file), 'png', [...options, '--transparent']));
          const shown = await canvasPixels(page);
          assert.deepEqual([shown.width, shown.height], [expected.width, expected.height]);
          for (let i = 0; i < expected.width * expected.height; ++i) {
            const at = `pixel ${i % expected.width}, ${Math.floor(i / expected.width)}`;
            assert.equal(shown.rgba[4 * i + 3], expected.rgba[4 * i + 3], `${at}: alpha`);
            if (expected.rgba[4 * i + 3] !== 0) {
              assert.deepEqual([...shown.rgba.subarray(4 * i, 4 * i + 3)], [...expected.rgba.subarray(4 * i, 4 * i + 3)], at);
            }
          }
          const tga = await downloadOf(page, () => page.click('#save-tga'));
          assert.deepEqual(tga.bytes, tilconvBytes(join(opened.folder, file), 'tga', options));
          const png = readPng((await downloadOf(page, () => page.click('#save-png'))).bytes);
          const tilconvPng = readPng(tilconvBytes(join(opened.folder, file), 'png', options));
          assert.deepEqual(png.palette, tilconvPng.palette);
          assert.deepEqual(Buffer.from(png.data), Buffer.from(tilconvPng.data));
        });
      }
    }
  });
});
