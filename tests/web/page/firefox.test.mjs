// The page in Firefox ESR (Debian's firefox-esr), driven over WebDriver BiDi by puppeteer-core:
// it opens the samples, shows a sprite with tilconv's pixels, saves a TGA equal to tilconv's and
// makes a .til file of an edited picture as tilconv does. Skipped, and says so, where
// firefox-esr is not installed.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { StaticServer, fastPng, makeSamples, readPng, run, temporaryFolder, tilconvBytes, tilconvPath, writeFile } from './support.mjs';

const kFirefox = '/usr/bin/firefox-esr';
const skip = existsSync(kFirefox) ? false : `${kFirefox} is not installed (scripts/install-deps.sh installs it)`;
const require = createRequire(import.meta.url);

const session = {};
before(async () => {
  if (skip) return;
  const puppeteer = require('puppeteer-core');
  session.folder = makeSamples();
  session.server = await new StaticServer().start();
  session.browser = await puppeteer.launch({ browser: 'firefox', executablePath: kFirefox, headless: true, protocol: 'webDriverBiDi' });
  session.page = await session.browser.newPage();
  session.errors = [];
  session.page.on('pageerror', (error) => session.errors.push(error.message));
  await session.page.goto(`${session.server.origin}/`);
  // The page offers its files as downloads through a link to a blob that it clicks; the test keeps
  // the blob's bytes (a fetch of the link would be a request the page's policy refuses).
  await session.page.evaluate(() => {
    const blobs = new Map();
    const makeURL = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      const url = makeURL(blob);
      blobs.set(url, blob);
      return url;
    };
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function keep() {
      if (!this.download || !blobs.has(this.href)) return click.call(this);
      const name = this.download;
      blobs
        .get(this.href)
        .arrayBuffer()
        .then((buffer) => {
          document.body.dataset.downloadName = name;
          document.body.dataset.download = Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');
        });
      return undefined;
    };
  });
});
after(async () => {
  await session.browser?.close();
  await session.server?.stop();
  if (session.folder) rmSync(session.folder, { recursive: true, force: true });
});

async function download(action) {
  const { page } = session;
  await page.evaluate(() => {
    delete document.body.dataset.download;
  });
  await action();
  await page.waitForFunction(() => document.body.dataset.download);
  return page.evaluate(() => ({ name: document.body.dataset.downloadName, bytes: document.body.dataset.download })).then(({ name, bytes }) => ({ name, bytes: Buffer.from(bytes, 'hex') }));
}

async function show(file) {
  const { page } = session;
  if (await page.$eval('#viewer', (viewer) => !viewer.hidden)) await page.click('#back');
  await page.evaluate(() => {
    document.body.dataset.viewer = '';
  });
  await page.click(`.tile[data-path="${file}"]`);
  await page.waitForFunction(() => ['shown', 'failed'].includes(document.body.dataset.viewer));
  return page.evaluate(() => document.body.dataset.viewer);
}

test('Firefox ESR opens the samples and shows a sprite with tilconv\'s pixels', { skip }, async () => {
  const { page, folder } = session;
  const input = await page.$('#pick-files');
  await input.uploadFile(...['ball.til', 'gem.til', 'landscape.til', 'gradient16.til', '7.spl', 'pal.alt'].map((file) => join(folder, file)));
  await page.waitForFunction(() => document.body.dataset.indexing === 'done' && document.querySelectorAll('.tile.done').length === 4);
  assert.equal(await show('ball.til'), 'shown');
  const shown = await page.evaluate(() => {
    // Copied through a canvas of its own: the viewer's canvas shows a bitmap the workers made
    // and has no 2D context to read back from.
    const canvas = document.getElementById('picture');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const image = context.getImageData(0, 0, canvas.width, canvas.height);
    return { width: image.width, height: image.height, rgba: Array.from(image.data) };
  });
  const expected = readPng(tilconvBytes(join(folder, 'ball.til'), 'png', ['--transparent']));
  assert.deepEqual([shown.width, shown.height], [expected.width, expected.height]);
  for (let i = 0; i < expected.width * expected.height; ++i) {
    assert.equal(shown.rgba[4 * i + 3], expected.rgba[4 * i + 3], `pixel ${i}: alpha`);
    if (expected.rgba[4 * i + 3]) assert.deepEqual(shown.rgba.slice(4 * i, 4 * i + 3), Array.from(expected.rgba.subarray(4 * i, 4 * i + 3)), `pixel ${i}`);
  }
});

test('Firefox ESR saves a TGA equal to tilconv\'s', { skip }, async () => {
  const { page, folder } = session;
  for (const file of ['ball.til', 'landscape.til', 'gradient16.til']) {
    assert.equal(await show(file), 'shown');
    const { name, bytes } = await download(() => page.click('#save-tga'));
    assert.equal(name, file.replace('.til', '.tga'));
    assert.deepEqual(bytes, tilconvBytes(join(folder, file), 'tga'), file);
  }
});

test('Firefox ESR makes a .til file of an edited picture as tilconv does', { skip }, async () => {
  const { page, folder } = session;
  assert.equal(await show('landscape.til'), 'shown');
  const png = fastPng.decode(tilconvBytes(join(folder, 'landscape.til'), 'png'));
  const data = new Uint8Array(png.data);
  data[7 * png.width + 5] = (data[7 * png.width + 5] + 1) % 256;
  const work = temporaryFolder();
  try {
    const picture = writeFile(work, 'edited.png', fastPng.encode({ width: png.width, height: png.height, data, channels: 1, depth: 8, palette: png.palette }));
    const input = await page.$('#pick-import');
    const { name, bytes } = await download(() => input.uploadFile(picture));
    assert.equal(name, 'landscape.til');
    run(tilconvPath, ['-q', '-f', 'til', '--like', join(folder, 'landscape.til'), '-o', join(work, 'out'), picture]);
    assert.deepEqual(bytes, readFileSync(join(work, 'out', 'edited.til')));
    assert.notDeepEqual(bytes, readFileSync(join(folder, 'landscape.til')));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  assert.deepEqual(session.errors, []);
});
