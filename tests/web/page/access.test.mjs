// The page for keyboard, touch and screen-reader users: every control is reached with Tab and
// shows where the focus is; the arrow keys walk the gallery's virtual list; axe-core finds nothing
// serious in the gallery, the viewer and Info; a phone gives the picture the screen and pinches.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { copyFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { downloadOf, makeSamples, openPage, openTile, openedFolder, shownTiles, tilconvBytes, waitShown, waitTiles } from './support.mjs';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// The samples and enough copies of gem.til for a gallery many screens long.
const kCopies = 120;
const opened = openedFolder(() => {
  const folder = makeSamples();
  for (let n = 1; n <= kCopies; ++n) copyFileSync(join(folder, 'gem.til'), join(folder, `gem${n}.til`));
  return folder;
});

// Presses Tab until `selector` has the focus (at most `limit` times); the number of presses.
async function tabTo(page, selector, limit = 40) {
  for (let n = 1; n <= limit; ++n) {
    await page.keyboard.press('Tab');
    if (await page.evaluate((s) => document.activeElement?.matches(s), selector)) return n;
  }
  throw new Error(`Tab never reached ${selector}`);
}

const focused = (page) => page.evaluate(() => ({ id: document.activeElement?.id, path: document.activeElement?.dataset?.path, outline: getComputedStyle(document.activeElement).outlineStyle }));

describe('keyboard alone', () => {
  const kOpenings = [
    { button: '#open-folder', files: (folder) => folder, tiles: kCopies + 4 },
    { button: '#open-files', files: (folder) => ['ball.til', '7.spl', 'landscape.til'].map((file) => join(folder, file)), tiles: 2 },
  ];
  for (const { button, files, tiles } of kOpenings) {
    test(`${button} is reached with Tab, shows its focus and opens a chooser`, async () => {
      const { page, context } = await openPage(opened.browser, opened.server);
      // Waited for before the keys, so that the browser hands the chooser to the test.
      const choosing = page.waitForEvent('filechooser');
      await tabTo(page, button);
      assert.notEqual((await focused(page)).outline, 'none');
      await page.keyboard.press('Enter');
      const chooser = await choosing;
      await chooser.setFiles(files(opened.folder));
      await waitTiles(page);
      assert.equal((await shownTiles(page)).length, tiles);
      await context.close();
    });
  }

  test('arrow keys walk the gallery and scroll it, Enter opens, Escape comes back to the tile', async () => {
    const { page } = opened.session;
    await page.focus('#gallery');
    const columns = await page.evaluate(() => {
      const tops = [...document.querySelectorAll('.tile')].map((tile) => tile.style.top);
      return tops.filter((top) => top === tops[0]).length;
    });
    const shown = await shownTiles(page);
    const steps = [
      { key: 'ArrowRight', at: 0 }, // from the gallery itself: the first tile
      { key: 'ArrowRight', at: 1 },
      { key: 'ArrowDown', at: 1 + columns },
      { key: 'ArrowLeft', at: columns },
      { key: 'ArrowUp', at: 0 },
      { key: 'ArrowUp', at: 0 },
      { key: 'End', at: shown.length - 1 },
      { key: 'Home', at: 0 },
      { key: 'PageDown', at: null },
      { key: 'End', at: shown.length - 1 },
    ];
    for (const { key, at } of steps) {
      await page.keyboard.press(key);
      const now = await focused(page);
      if (at !== null) assert.equal(now.path, shown[at].path, key);
      assert.notEqual(now.outline, 'none', key);
    }
    // The last tile is in sight: the virtual list scrolled to it.
    const last = shown.at(-1).path;
    const box = await page.locator(`.tile[data-path="${last}"]`).boundingBox();
    const view = await page.locator('#gallery').boundingBox();
    assert.ok(box.y >= view.y && box.y + box.height <= view.y + view.height + 1);
    await page.keyboard.press('Enter');
    await waitShown(page);
    assert.equal(await page.textContent('#viewer-name'), last);
    await page.keyboard.press('Escape');
    assert.equal((await focused(page)).path, last);
    // Tab leaves the gallery: one tile is in the Tab order.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('#gallery')), null);
    await page.keyboard.press('Home');
  });

  test('the import button opens a chooser and the picture becomes the .til file', async () => {
    const { page } = opened.session;
    await openTile(page, `${opened.name}/landscape.til`);
    const choosing = page.waitForEvent('filechooser');
    await page.focus('#stage');
    await tabTo(page, '#import');
    const png = tilconvBytes(join(opened.folder, 'landscape.til'), 'png');
    await page.keyboard.press('Enter');
    const chooser = await choosing;
    const { name, bytes } = await downloadOf(page, () => chooser.setFiles({ name: 'landscape.png', mimeType: 'image/png', buffer: png }));
    assert.equal(name, 'landscape.til');
    assert.deepEqual(bytes, readFileSync(join(opened.folder, 'landscape.til')));
    await page.click('#back');
  });

  test('after a palette is chosen with the mouse the viewer keys work at once', async () => {
    const { page } = opened.session;
    await openTile(page, `${opened.name}/ball.til`);
    await page.evaluate(() => {
      document.body.dataset.viewer = '';
    });
    // The mouse opens the list and picks an entry.
    await page.click('#palette');
    await page.selectOption('#palette', 'pal.alt');
    await waitShown(page);
    await page.keyboard.press('1');
    assert.match(await page.textContent('#zoom-text'), /^100 %$/);
    await page.keyboard.press('+');
    assert.match(await page.textContent('#zoom-text'), /^200 %$/);
    await page.keyboard.press('Escape');
    assert.ok(await page.locator('#viewer').isHidden());
  });
});

describe('axe-core finds nothing serious or critical', () => {
  const kViews = [
    { view: 'gallery', show: async () => {} },
    { view: 'viewer of a sprite', show: async (page) => openTile(page, `${opened.name}/ball.til`) },
    { view: 'viewer of a picture', show: async (page) => openTile(page, `${opened.name}/landscape.til`) },
    {
      view: 'Info',
      show: async (page) => {
        await openTile(page, `${opened.name}/gem.til`);
        await page.keyboard.press('i');
        await page.locator('#info-dialog').waitFor();
      },
    },
  ];
  for (const { view, show } of kViews) {
    test(view, async () => {
      const { page, context } = await openPage(opened.browser, opened.server);
      await page.setInputFiles('#pick-folder', opened.folder);
      await waitTiles(page);
      await show(page);
      await page.evaluate(axeSource);
      const found = await page.evaluate(async () => (await window.axe.run(document)).violations.map(({ id, impact, nodes }) => ({ id, impact, nodes: nodes.map((node) => node.target.join(' ')) })));
      assert.deepEqual(found.filter((v) => v.impact === 'serious' || v.impact === 'critical'), []);
      await context.close();
    });
  }
});

describe('on a phone', () => {
  test('the viewer takes the screen, its tools fold, two fingers zoom', async () => {
    const context = await opened.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const page = await context.newPage();
    await page.goto(`${opened.server.origin}/`);
    await page.setInputFiles('#pick-folder', opened.folder);
    await waitTiles(page);
    await openTile(page, `${opened.name}/landscape.til`);
    const stage = await page.locator('#stage').boundingBox();
    assert.ok(stage.height >= 0.85 * 844, `the picture's area is ${stage.height} of 844 px`);
    assert.ok(await page.locator('#toolbar').isHidden());
    assert.ok(await page.locator('#save-png').isHidden());
    await page.click('#more');
    assert.ok(await page.locator('#save-png').isVisible());
    await page.click('#more');
    // A pinch: two touches moving apart.
    const before = (await page.locator('#picture').boundingBox()).width;
    const session = await context.newCDPSession(page);
    const x = stage.x + stage.width / 2;
    const y = stage.y + stage.height / 2;
    const points = (spread) => [
      { x: x - spread, y, id: 1 },
      { x: x + spread, y, id: 2 },
    ];
    await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points(20) });
    for (const spread of [30, 50, 80]) await session.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points(spread) });
    await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const after = (await page.locator('#picture').boundingBox()).width;
    assert.ok(Math.abs(after / before - 4) < 0.2, `pinched from ${before} to ${after} px`);
    assert.match(await page.evaluate(() => location.hash), /zoom=\d/);
    await context.close();
  });
});

describe('the zoom in the address is one the viewer has', () => {
  const kZooms = [
    { zoom: '100000', shown: '6400 %' },
    { zoom: '0.00001', shown: '6 %' },
    { zoom: '2', shown: '200 %' },
    { zoom: 'nonsense', shown: /^fit/ },
  ];
  for (const { zoom, shown } of kZooms) {
    test(`zoom=${zoom}`, async () => {
      const { page, context } = await openPage(opened.browser, opened.server, { hash: `#file=${encodeURIComponent(`${opened.name}/gem.til`)}&zoom=${zoom}` });
      await page.setInputFiles('#pick-folder', opened.folder);
      await waitShown(page);
      const text = await page.textContent('#zoom-text');
      if (typeof shown === 'string') assert.equal(text, shown);
      else assert.match(text, shown);
      await context.close();
    });
  }
});
