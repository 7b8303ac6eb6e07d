// The page as an installable, offline web app in Chromium: after the first visit it reloads and
// reads files with the server stopped; it makes no request outside its own origin; its manifest
// names the project's icons.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { basename } from 'node:path';
import { rmSync } from 'node:fs';
import { StaticServer, canvasPixels, launchBrowser, makeSamples, openFolder, openPage, openTile } from './support.mjs';

let browser;
let samples;

before(async () => {
  samples = makeSamples();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (samples) rmSync(samples, { recursive: true, force: true });
});

test('offline reload works with the server stopped', async () => {
  const server = await new StaticServer().start();
  const { page, context } = await openPage(browser, server);
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
  });
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await openFolder(page, samples);
  await openTile(page, `${basename(samples)}/ball.til`);
  const online = await canvasPixels(page);
  await server.stop();
  await page.reload();
  await page.waitForFunction(() => window.quorvexPage !== undefined);
  // The whole page works: the workers, the codec module and its .wasm come from the cache.
  await openFolder(page, samples);
  assert.equal(await page.evaluate(() => window.quorvexPage.state.entries.filter((entry) => entry.status === 'done').length), 4);
  await openTile(page, `${basename(samples)}/ball.til`);
  assert.deepEqual(await canvasPixels(page), online);
  await context.close();
});

test('no request leaves the page\'s origin; the manifest names the project\'s icons', async () => {
  const server = await new StaticServer().start();
  try {
    const { page, context, requests } = await openPage(browser, server);
    await openFolder(page, samples);
    await openTile(page, `${basename(samples)}/gem.til`);
    await page.keyboard.press('PageDown');
    await page.waitForFunction(() => window.quorvexPage.state.current?.name === 'gradient16.til');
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
