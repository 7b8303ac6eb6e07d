// The page as an installable, offline web app in Chromium: after the first visit it reloads and
// reads files with the server stopped; it makes no request outside its own origin; its manifest
// names the project's icons.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { StaticServer, canvasPixels, makeSamples, openFolder, openPage, openTile, openedFolder, shownTiles, waitShown } from './support.mjs';

// The tests open their own pages, on servers they stop.
const opened = openedFolder(makeSamples, { page: false });

test('offline reload works with the server stopped', async () => {
  const server = await new StaticServer().start();
  const { page, context } = await openPage(opened.browser, server);
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
  });
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await openFolder(page, opened.folder);
  await openTile(page, `${opened.name}/ball.til`);
  const online = await canvasPixels(page);
  await server.stop();
  await page.reload();
  // The whole page works: the workers, the codec module and its .wasm come from the cache.
  await openFolder(page, opened.folder);
  // The address brought the viewer back; the tiles are behind it.
  await waitShown(page);
  await page.click('#back');
  assert.equal((await shownTiles(page)).filter((tile) => tile.kind !== 'failed' && tile.kind !== '…').length, 4);
  await openTile(page, `${opened.name}/ball.til`);
  assert.deepEqual(await canvasPixels(page), online);
  await context.close();
});

test('no request leaves the page\'s origin; the manifest names the project\'s icons', async () => {
  const server = await new StaticServer().start();
  try {
    const { page, context, requests } = await openPage(opened.browser, server);
    await openFolder(page, opened.folder);
    await openTile(page, `${opened.name}/gem.til`);
    await page.keyboard.press('PageDown');
    await page.waitForFunction((path) => document.getElementById('viewer-name').textContent === path, `${opened.name}/gradient16.til`);
    const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
    assert.equal(manifest.display, 'standalone');
    for (const icon of manifest.icons) {
      const answer = await page.evaluate(async (src) => {
        const response = await fetch(src);
        const bytes = new Uint8Array(await response.arrayBuffer());
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        return { status: response.status, size: `${bitmap.width}x${bitmap.height}` };
      }, icon.src);
      assert.deepEqual(answer, { status: 200, size: icon.sizes }, icon.src);
    }
    assert.ok(manifest.icons.some((icon) => parseInt(icon.sizes, 10) >= 144), 'an icon large enough to install the app');
    assert.ok(requests.length > 0);
    for (const url of requests) {
      const origin = new URL(url).origin;
      assert.ok(origin === server.origin || url.startsWith('blob:') || url.startsWith('data:'), url);
    }
    await context.close();
  } finally {
    await server.stop();
  }
});
