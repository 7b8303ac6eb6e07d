// The gallery in Chromium: every .til file of a folder becomes a tile with its size and kind;
// hostile files show the codec's error on their tile while every other tile is drawn; the filter
// and the sort; the folder as one ZIP.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { basename, join } from 'node:path';
import { copyFileSync, readFileSync, rmSync, truncateSync } from 'node:fs';
import {
  downloadOf,
  dropFiles,
  dropFolder,
  fflate,
  makeSamples,
  openPage,
  openedFolder,
  readPng,
  run,
  shownTiles,
  tilconvBytes,
  tilconvPath,
  temporaryFolder,
  waitTiles,
  writeFile,
} from './support.mjs';

let folder;
let name;

function header(type, height, width, { type1Flag = 0, type3Flag = 0, reference = 0 } = {}) {
  const bytes = new Uint8Array(26);
  const view = new DataView(bytes.buffer);
  view.setUint16(0, type, true);
  view.setUint16(2, height, true);
  view.setUint16(4, width, true);
  bytes[16] = type1Flag;
  view.setUint16(20, type3Flag, true);
  view.setUint32(22, reference, true);
  return bytes;
}

// Files that nobody checked. Each either fails on its own tile with the reason tilconv gives for
// it ('tilconv'), fails with the page's own refusal (a pattern: the caps of unattended readers,
// a palette file not among the opened ones), or is drawn as tilconv draws it ('drawn': reads past
// the end of a file give zeros).
const kHostile = [
  { file: 'hostile/short.til', bytes: () => Uint8Array.of(0x61, 0x62, 0x63), expect: 'tilconv' },
  { file: 'hostile/type7.til', bytes: () => header(7, 4, 4), expect: 'tilconv' },
  { file: 'hostile/huge.til', bytes: () => header(1, 65535, 65535, { type1Flag: 1, reference: 26 }), expect: /pixels/ },
  { file: 'hostile/wide.til', bytes: () => header(3, 2, 40000, { type3Flag: 1, reference: 26 }), expect: 'drawn' },
  { file: 'hostile/no-palette-file.til', bytes: () => { const copy = new Uint8Array(readFileSync(join(folder, 'ball.til'))); new DataView(copy.buffer).setUint32(22, 98, true); return copy; }, expect: /^cannot open its palette file 99\.spl: / },
  { file: 'hostile/truncated-sprite.til', bytes: () => readFileSync(join(folder, 'gem.til')).subarray(0, 300), expect: 'drawn' },
  { file: 'hostile/rows-far-away.til', bytes: () => { const b = new Uint8Array(readFileSync(join(folder, 'gem.til'))); new DataView(b.buffer).setUint32(26, 0xfffffff0, true); return b; }, expect: 'drawn' },
  // A file longer than any .til file may be (sparse: it takes no room on the disk).
  { file: 'hostile/endless.til', make: (path) => { writeFile(folder, 'hostile/endless.til', header(1, 4, 4, { type1Flag: 1 })); truncateSync(path, 2 ** 28 + 1); }, expect: /longer than/ },
];

const opened = openedFolder(() => {
  folder = makeSamples();
  name = basename(folder);
  // A second folder level, copies with numbers that sort naturally, and the hostile files.
  for (const n of [2, 10, 1]) copyFileSync(join(folder, 'gem.til'), join(folder, `gem${n}.til`));
  writeFile(folder, 'more/landscape copy.til', readFileSync(join(folder, 'landscape.til')));
  for (const h of kHostile) {
    if (h.make) h.make(join(folder, h.file));
    else writeFile(folder, h.file, h.bytes());
  }
  return folder;
});

const tiles = shownTiles;

test('every .til file is a tile with its size and kind, in natural order', async () => {
  const { page } = opened.session;
  const kinds = {
    'ball.til': ['sprite-spl', 112, 100],
    'gem.til': ['sprite'],
    'gem1.til': ['sprite'],
    'gem2.til': ['sprite'],
    'gem10.til': ['sprite'],
    'gradient16.til': ['rgb565', 256, 192],
    'landscape.til': ['paletted', 320, 200],
    'more/landscape copy.til': ['paletted', 320, 200],
  };
  const shown = await tiles(page);
  const good = shown.filter((t) => !t.path.includes('/hostile/'));
  assert.equal(shown.length, good.length + kHostile.length);
  assert.deepEqual(good.map((t) => t.path), Object.keys(kinds).map((file) => `${name}/${file}`));
  for (const t of good) {
    const [kind, width, height] = kinds[t.path.slice(name.length + 1)];
    assert.equal(t.kind, kind, t.path);
    if (width) assert.deepEqual([t.width, t.height], [width, height], t.path);
  }
  // The README's picture of the gallery (make web-screenshot copies it into doc/).
  if (process.env.QUORVEX_SCREENSHOT) await page.screenshot({ path: process.env.QUORVEX_SCREENSHOT });
  // The tiles in sight are drawn: a canvas each, and the words under it.
  await page.fill('#filter-name', 'landscape.til');
  const facts = await page.locator(`.tile[data-path="${name}/landscape.til"] .facts`).textContent();
  assert.equal(facts, '320 x 200, paletted');
  assert.equal(await page.locator(`.tile[data-path="${name}/landscape.til"] canvas`).count(), 1);
  await page.fill('#filter-name', '');
});

// A tile's thumbnail is the picture scaled down as tilconv --thumbnail scales it (a picture larger
// than the tile), or the picture itself, drawn enlarged by a whole factor (a small one).
for (const [file, thumbnail] of [['landscape.til', true], ['gradient16.til', true], ['gem.til', false]]) {
  test(`the tile of ${file} shows ${thumbnail ? "tilconv's 128-pixel thumbnail" : 'the picture itself'}`, async () => {
    const { page } = opened.session;
    await page.fill('#filter-name', file);
    const path = `${name}/${file}`;
    await page.locator(`.tile[data-path="${path}"] canvas`).waitFor();
    const drawn = await page.evaluate((p) => {
      const canvas = document.querySelector(`.tile[data-path="${CSS.escape(p)}"] canvas`);
      const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      return { width: image.width, height: image.height, rgba: Array.from(image.data), shown: canvas.style.width };
    }, path);
    await page.fill('#filter-name', '');
    let expected;
    if (thumbnail) {
      const out = temporaryFolder();
      run(tilconvPath, ['--thumbnail', '128', join(folder, file), join(out, 'thumbnail.png')]);
      expected = readPng(readFileSync(join(out, 'thumbnail.png')));
      rmSync(out, { recursive: true, force: true });
      assert.equal(drawn.shown, `${expected.width}px`);
    } else {
      expected = readPng(tilconvBytes(join(folder, file), 'png', ['--transparent']));
      const factor = Math.floor(128 / Math.max(expected.width, expected.height));
      assert.equal(drawn.shown, `${expected.width * Math.max(1, factor)}px`);
    }
    assert.deepEqual([drawn.width, drawn.height], [expected.width, expected.height]);
    // Cells that are wholly transparent may keep any colour.
    const rgba = Uint8Array.from(drawn.rgba);
    for (let i = 0; i < rgba.length; i += 4) if (rgba[i + 3] === 0 && expected.rgba[i + 3] === 0) rgba.set(expected.rgba.subarray(i, i + 4), i);
    assert.deepEqual(rgba, expected.rgba);
  });
}

describe('a hostile file shows its error on its tile and the page goes on', () => {
  for (const h of kHostile) {
    test(h.file, async () => {
      const { page } = opened.session;
      const path = `${name}/${h.file}`;
      const entry = (await tiles(page)).find((t) => t.path === path);
      await page.fill('#filter-name', h.file.split('/').pop());
      const tile = page.locator(`.tile[data-path="${path}"]`);
      if (h.expect === 'drawn') {
        assert.equal(entry.kind, 'sprite');
        assert.equal(await tile.locator('canvas').count(), 1);
        const out = temporaryFolder();
        assert.equal(run(tilconvPath, ['-q', '-o', out, join(folder, h.file)]).status, 0);
        rmSync(out, { recursive: true, force: true });
      } else {
        assert.equal(entry.kind, 'failed');
        if (h.expect === 'tilconv') {
          const out = temporaryFolder();
          const outcome = run(tilconvPath, ['-q', '-o', out, join(folder, h.file)], { allowFailure: true });
          rmSync(out, { recursive: true, force: true });
          assert.equal(outcome.status, 1);
          assert.equal(`tilconv: ${join(folder, h.file)}: ${entry.error}\n`, outcome.stderr);
        } else assert.match(entry.error, h.expect);
        assert.equal(await tile.locator('.error').textContent(), entry.error);
      }
      await page.fill('#filter-name', '');
    });
  }

  test('a worker that dies is replaced and the next files are read', async () => {
    const { page } = opened.session;
    // The page's own pool module, in the page, with workers of its own.
    const landscape = Array.from(readFileSync(join(folder, 'landscape.til')));
    const outcome = await page.evaluate(async (bytes) => {
      const { WorkerPool } = await import('./pool.js');
      const pool = new WorkerPool(new URL('./worker.js', location.href), 2);
      const file = new File([new Uint8Array(bytes)], 'landscape.til');
      const before = pool.replaced;
      // The worker's own error event, as a crashed worker sends it, while a job runs: the job runs
      // again alone in a fresh worker, and fails with the reason when that one fails too.
      const running = pool.run({ op: 'thumb', file, palettes: {}, align: 'x' }, { urgent: true });
      const crash = () => pool.slots.find((slot) => slot.jobs.size > 0).worker.dispatchEvent(new ErrorEvent('error', { message: 'out of memory' }));
      crash();
      crash();
      const failed = await running.then(() => 'drawn', (error) => error.message);
      const replaced = pool.replaced - before;
      // The next file is read.
      const next = await pool.run({ op: 'thumb', file, palettes: {}, align: 'x' }).then((result) => `${result.width} x ${result.height}`);
      return { failed, replaced, next };
    }, landscape);
    assert.deepEqual(outcome, { failed: 'the decoder stopped: out of memory', replaced: 2, next: '320 x 200' });
  });
});

describe('filter and sort', () => {
  const kViews = [
    { filter: 'gem', kind: '', sort: 'name', expect: ['gem.til', 'gem1.til', 'gem2.til', 'gem10.til'] },
    { filter: '', kind: 'paletted', sort: 'name', expect: ['landscape.til', 'more/landscape copy.til'] },
    { filter: 'GRADIENT', kind: '', sort: 'name', expect: ['gradient16.til'] },
    { filter: '', kind: 'failed', sort: 'name', expect: kHostile.filter((h) => h.expect !== 'drawn').map((h) => h.file).sort() },
    { filter: 'an', kind: '', sort: 'name', expect: ['landscape.til', 'more/landscape copy.til'] },
    { filter: '', kind: '', sort: 'kind', expect: null },
    { filter: '', kind: '', sort: 'size', expect: null },
  ];
  for (const view of kViews) {
    test(`filter "${view.filter}", kind "${view.kind}", by ${view.sort}`, async () => {
      const { page } = opened.session;
      // Every file in the folder's natural order, as the gallery shows them unfiltered by name.
      const byName = (await tiles(page)).map((t) => t.path);
      await page.selectOption('#filter-kind', view.kind);
      await page.selectOption('#sort', view.sort);
      await page.fill('#filter-name', view.filter);
      const shown = await tiles(page);
      if (view.expect) {
        assert.deepEqual(shown.map((t) => t.path.slice(name.length + 1)), view.expect);
      } else {
        // Ordered by the key, ties by natural name (the order the folder was read in).
        const order = ['paletted', 'rgb565', 'sprite', 'sprite-spl', 'failed'];
        const key = (t) => (view.sort === 'kind' ? order.indexOf(t.kind) : t.kind === 'failed' ? Infinity : t.width * t.height);
        const expected = [...shown].sort((a, b) => key(a) - key(b) || byName.indexOf(a.path) - byName.indexOf(b.path));
        assert.equal(shown.length, byName.length);
        assert.deepEqual(shown.map((t) => t.path), expected.map((t) => t.path));
      }
      await page.fill('#filter-name', '');
      await page.selectOption('#filter-kind', '');
      await page.selectOption('#sort', 'name');
    });
  }
});

describe('the folder as one ZIP holds every file', () => {
  for (const format of ['tga', 'png']) {
    test(format, async () => {
      const { page } = opened.session;
      await page.selectOption('#zip-format', format);
      const { name: zipName, bytes } = await downloadOf(page, () => page.click('#zip'));
      assert.match(zipName, /\.zip$/);
      const files = fflate.unzipSync(bytes);
      const good = (await tiles(page)).filter((t) => t.kind !== 'failed');
      assert.deepEqual(Object.keys(files).sort(), good.map((t) => t.path.replace(/\.til$/, `.${format}`)).sort());
      for (const t of good) {
        const source = join(folder, t.path.slice(name.length + 1));
        const inside = files[t.path.replace(/\.til$/, `.${format}`)];
        if (format === 'tga') assert.deepEqual(Buffer.from(inside), tilconvBytes(source, 'tga'), t.path);
        else {
          const expected = readPng(tilconvBytes(source, 'png'));
          const got = readPng(inside);
          assert.deepEqual(got.palette, expected.palette, t.path);
          assert.deepEqual(Buffer.from(got.data), Buffer.from(expected.data), t.path);
        }
      }
      assert.ok((await page.textContent('#status')).startsWith(`${good.length} files packed as ${format.toUpperCase()}; not packed: `));
    });
  }
});

test('a folder dropped gives the tiles the folder picker gives, its subfolders walked', async () => {
  const shown = [];
  for (const how of ['picked', 'dropped']) {
    const { page, context } = await openPage(opened.browser, opened.server);
    if (how === 'picked') await page.setInputFiles('#pick-folder', folder);
    else await dropFolder(page, '#gallery', folder);
    await waitTiles(page);
    shown.push(await tiles(page));
    await context.close();
  }
  assert.ok(shown[0].some((t) => t.path === `${name}/more/landscape copy.til`));
  assert.deepEqual(shown[1], shown[0]);
});

describe('files picked or dropped serve the palettes beside them', () => {
  const kOpenings = [
    { how: 'picked', files: ['ball.til', '7.spl', 'gem.til'], expect: { 'ball.til': 'sprite-spl', 'gem.til': 'sprite' } },
    { how: 'dropped', files: ['ball.til', '7.spl'], expect: { 'ball.til': 'sprite-spl' } },
    { how: 'dropped', files: ['ball.til', 'pal.alt', 'landscape.til'], expect: { 'ball.til': 'failed', 'landscape.til': 'paletted' } },
  ];
  for (const { how, files, expect } of kOpenings) {
    test(`${how}: ${files.join(', ')}`, async () => {
      const { page, context } = await openPage(opened.browser, opened.server);
      if (how === 'picked') await page.setInputFiles('#pick-files', files.map((file) => join(folder, file)));
      else await dropFiles(page, '#gallery', files.map((file) => ({ name: file, bytes: readFileSync(join(folder, file)) })));
      await waitTiles(page);
      const shown = Object.fromEntries((await tiles(page)).map((t) => [t.path, t.kind]));
      assert.deepEqual(shown, expect);
      if (expect['ball.til'] === 'failed') {
        assert.match((await tiles(page)).find((t) => t.path === 'ball.til').error, /^cannot open its palette file 7\.spl: /);
      }
      await context.close();
    });
  }
});
