// The viewer in Chromium: its canvas holds tilconv's pixels for every kind, alignment and
// palette; the tooltip, the Info report, the keys and the address bar work as on the desktop.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { join } from 'node:path';
import {
  canvasPixels,
  makeSamples,
  openFolder,
  openPage,
  openTile,
  openedFolder,
  readPng,
  shownAlign,
  tilconv,
  tilconvBytes,
  waitShown,
} from './support.mjs';

const opened = openedFolder(makeSamples);

const kTilconvAlign = { left: 'left', x: 'offset', right: 'right' };

// Every kind; the sprites in every alignment, and with the other palette of the folder.
const kCases = [
  { file: 'landscape.til' },
  { file: 'gradient16.til' },
  { file: 'gem.til', align: 'left' },
  { file: 'gem.til', align: 'x' },
  { file: 'gem.til', align: 'right' },
  { file: 'ball.til', align: 'left' },
  { file: 'ball.til', align: 'x' },
  { file: 'ball.til', align: 'right' },
  { file: 'ball.til', align: 'x', palette: 'pal.alt' },
  { file: 'gem.til', align: 'right', palette: '7.spl' },
];

function caseName({ file, align, palette }) {
  return [file, align && `align ${align}`, palette && `palette ${palette}`].filter(Boolean).join(', ');
}

async function show(page, { file, align = 'x', palette = '' }) {
  await openTile(page, `${opened.name}/${file}`);
  const redraw = async (action) => {
    await page.evaluate(() => {
      document.body.dataset.viewer = '';
    });
    await action();
    await waitShown(page);
  };
  if (align !== (await shownAlign(page)) && (await page.isVisible('#align-buttons'))) {
    await redraw(() => page.click(`#align-${align}`));
  }
  if (palette) await redraw(() => page.selectOption('#palette', palette));
}

describe('canvas pixels equal tilconv\'s', () => {
  for (const c of kCases) {
    test(caseName(c), async () => {
      const { page } = opened.session;
      await show(page, c);
      const extra = ['--transparent', '-a', kTilconvAlign[c.align ?? 'x']];
      if (c.palette) extra.push('-p', join(opened.folder, c.palette));
      const expected = readPng(tilconvBytes(join(opened.folder, c.file), 'png', extra));
      const shown = await canvasPixels(page);
      assert.equal(shown.width, expected.width);
      assert.equal(shown.height, expected.height);
      for (let i = 0; i < expected.width * expected.height; ++i) {
        const at = `pixel ${i % expected.width}, ${Math.floor(i / expected.width)}`;
        assert.equal(shown.rgba[4 * i + 3], expected.rgba[4 * i + 3], `${at}: alpha`);
        // A transparent cell's colour is not kept by the canvas.
        if (expected.rgba[4 * i + 3] === 0) continue;
        assert.deepEqual([...shown.rgba.subarray(4 * i, 4 * i + 3)], [...expected.rgba.subarray(4 * i, 4 * i + 3)], at);
      }
    });
  }
});

describe('the pixel under the pointer in the tooltip\'s words', () => {
  const kPixels = [
    { file: 'landscape.til', x: 3, y: 5, words: /^x 3, y 5: index \d+ \(r \d+, g \d+, b \d+\)$/ },
    { file: 'gradient16.til', x: 255, y: 191, words: /^x 255, y 191: value 0x[0-9A-F]{4} \(r \d+, g \d+, b \d+\)$/ },
    { file: 'gem.til', x: 0, y: 0, words: /^x 0, y 0: (not covered|index \d+ \(r \d+, g \d+, b \d+\))$/ },
  ];
  for (const { file, x, y, words } of kPixels) {
    test(`${file} at ${x}, ${y}`, async () => {
      const { page } = opened.session;
      await show(page, { file });
      await page.click('#one');
      const box = await page.locator('#picture').boundingBox();
      await page.mouse.move(box.x + x + 0.5, box.y + y + 0.5);
      const text = await page.textContent('#pixel');
      assert.match(text, words);
      // The colour named is the one drawn; a 16-bit value gives back that colour by the
      // codec's rule (its bits at the top of each channel, the freed low bits set).
      const expected = readPng(tilconvBytes(join(opened.folder, file), 'png', ['--transparent']));
      const cell = 4 * (y * expected.width + x);
      const [r, g, b, a] = expected.rgba.subarray(cell, cell + 4);
      if (a === 0) assert.equal(text, `x ${x}, y ${y}: not covered`);
      else assert.ok(text.endsWith(`(r ${r}, g ${g}, b ${b})`), text);
      const value = /value 0x([0-9A-F]{4})/.exec(text);
      if (value) {
        const v = parseInt(value[1], 16);
        assert.deepEqual([((v >> 11) << 3) | 7, (((v >> 5) & 63) << 2) | 3, ((v & 31) << 3) | 7], [r, g, b]);
      }
    });
  }

  test('a sprite\'s uncovered cell is "not covered"', async () => {
    const { page } = opened.session;
    await show(page, { file: 'ball.til' });
    const expected = readPng(tilconvBytes(join(opened.folder, 'ball.til'), 'png', ['--transparent']));
    const cell = expected.rgba.findIndex((value, i) => i % 4 === 3 && value === 0);
    assert.ok(cell >= 0, 'ball.til has uncovered cells');
    const x = ((cell - 3) / 4) % expected.width;
    const y = Math.floor((cell - 3) / 4 / expected.width);
    await page.click('#one');
    const box = await page.locator('#picture').boundingBox();
    await page.mouse.move(box.x + x + 0.5, box.y + y + 0.5);
    assert.equal(await page.textContent('#pixel'), `x ${x}, y ${y}: not covered`);
  });
});

test('the Info report holds the desktop\'s text, its file half as tilconv --info prints it', async () => {
  const { page } = opened.session;
  for (const file of ['landscape.til', 'ball.til']) {
    await show(page, { file });
    await page.keyboard.press('i');
    const text = await page.textContent('#info-text');
    const rule = '+++++++++++++++++++++++++++++++++++++++++\n';
    const fileHalf = tilconv('-i', join(opened.folder, file)).stdout.toString();
    assert.equal(text, `${rule}DDraw7 Create->ok!\nBack buffers Create[900][900]->ok!\n${rule}${fileHalf}`);
    assert.ok(await page.isVisible('#info-dialog'));
    assert.equal(await page.textContent('#info-dialog h2'), 'Debug Information!!!');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('info-dialog').open);
  }
});

describe('the keys', () => {
  // The samples in natural order: ball, gem, gradient16, landscape.
  const kSteps = [
    { from: 'gem.til', key: 'PageDown', to: 'gradient16.til' },
    { from: 'gem.til', key: 'PageUp', to: 'ball.til' },
    { from: 'gem.til', key: 'Home', to: 'ball.til' },
    { from: 'gem.til', key: 'End', to: 'landscape.til' },
    { from: 'landscape.til', key: 'PageDown', to: 'landscape.til' },
    { from: 'ball.til', key: 'PageUp', to: 'ball.til' },
  ];
  for (const { from, key, to } of kSteps) {
    test(`${key} from ${from} shows ${to}`, async () => {
      const { page } = opened.session;
      await show(page, { file: from });
      await page.keyboard.press(key);
      await page.waitForFunction((path) => document.getElementById('viewer-name').textContent === path, `${opened.name}/${to}`);
      await waitShown(page);
      assert.equal(await page.textContent('#viewer-name'), `${opened.name}/${to}`);
      assert.match(await page.evaluate(() => location.hash), new RegExp(`file=${encodeURIComponent(`${opened.name}/${to}`).replace(/\./g, '\\.')}`));
    });
  }

  test('] and [ step through the folder\'s palette files; < x > set the alignment', async () => {
    const { page } = opened.session;
    await show(page, { file: 'ball.til' });
    // ball.til is drawn with 7.spl beside it: "]" goes on to the next palette file.
    const steps = [
      { key: ']', palette: 'pal.alt' },
      { key: ']', palette: 'pal.alt' },
      { key: '[', palette: '7.spl' },
    ];
    for (const { key, palette } of steps) {
      await page.keyboard.press(key);
      await page.waitForFunction((name) => document.getElementById('palette').value === name, palette);
      await waitShown(page);
      assert.equal(await page.inputValue('#palette'), palette);
      assert.match(await page.evaluate(() => location.hash), new RegExp(`palette=${palette.replace('.', '\\.')}`));
    }
    for (const [key, align] of [['<', 'left'], ['>', 'right'], ['x', 'x']]) {
      await page.keyboard.press(key);
      await page.waitForFunction((wanted) => document.querySelector('#align-buttons .on')?.id === `align-${wanted}`, align);
      await waitShown(page);
      assert.match(await page.evaluate(() => location.hash), new RegExp(`align=${align}`));
      assert.ok(await page.evaluate(() => document.querySelector('#align-buttons .on').id), `align-${align}`);
    }
  });

  test('zoom keys step with sharp pixels; 0 fits, 1 is 1:1', async () => {
    const { page } = opened.session;
    await show(page, { file: 'gem.til' });
    await page.keyboard.press('1');
    const one = await page.locator('#picture').boundingBox();
    await page.keyboard.press('+');
    const two = await page.locator('#picture').boundingBox();
    assert.equal(two.width, one.width * 2);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('picture')).imageRendering), 'pixelated');
    await page.keyboard.press('-');
    assert.equal((await page.locator('#picture').boundingBox()).width, one.width);
    await page.keyboard.press('0');
    assert.match(await page.evaluate(() => location.hash), /zoom=fit/);
  });
});

test('a reload with the address of a view comes back to it once the folder is opened again', async () => {
  const { page } = await openPage(opened.browser, opened.server);
  await openFolder(page, opened.folder);
  await show(page, { file: 'ball.til', align: 'right', palette: 'pal.alt' });
  await page.keyboard.press('+');
  const address = await page.evaluate(() => location.hash);
  const before = await canvasPixels(page);
  await page.reload();
  assert.equal(await page.evaluate(() => location.hash), address);
  await page.evaluate(() => {
    document.body.dataset.viewer = '';
  });
  await page.setInputFiles('#pick-folder', opened.folder);
  await waitShown(page);
  assert.equal(await page.textContent('#viewer-name'), `${opened.name}/ball.til`);
  assert.equal(await page.inputValue('#palette'), 'pal.alt');
  assert.equal(await shownAlign(page), 'right');
  assert.equal(await page.evaluate(() => location.hash), address);
  assert.deepEqual(await canvasPixels(page), before);
  await page.context().close();
});
