// The page speaks in its own words: one message for the page when the codec cannot load, the
// files a ZIP could not hold as a list, an import that names the format it found and the page's
// controls, a palette file too short named, offline use that needs a secure address, a new version
// that offers a reload. And its PNG records its export as tilconv's does.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { cpSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  StaticServer,
  downloadOf,
  dropFiles,
  fastPng,
  launchBrowser,
  makeSamples,
  openFolder,
  openPage,
  openTile,
  openedFolder,
  run,
  shownTiles,
  temporaryFolder,
  tilconvBytes,
  tilconvPath,
  waitShown,
  waitTiles,
  webDir,
  writeFile,
} from './support.mjs';

const opened = openedFolder(() => {
  const folder = makeSamples();
  writeFile(folder, 'short/gem.til', readFileSync(join(folder, 'gem.til')));
  writeFile(folder, 'short/7.spl', new Uint8Array(0));
  // A file of a type no decoder takes: the one file the ZIP cannot hold.
  const broken = new Uint8Array(26);
  broken.set([7, 0, 4, 0, 4, 0]);
  writeFile(folder, 'broken.til', broken);
  // A name beyond ASCII: its PNG records it in an iTXt chunk.
  writeFile(folder, 'naïve gem.til', readFileSync(join(folder, 'gem.til')));
  return folder;
});

// The text chunks of a PNG file, in their order: [type, keyword, words].
function textChunks(bytes) {
  const found = [];
  for (let at = 8; at + 12 <= bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'tEXt' || type === 'iTXt') {
      const zero = data.indexOf(0);
      const keyword = data.toString('latin1', 0, zero);
      // iTXt: compression flag and method, then language tag and translated keyword, each ended by 0.
      let words = data.subarray(zero + 1);
      if (type === 'iTXt') {
        words = words.subarray(2);
        for (let n = 0; n < 2; ++n) words = words.subarray(words.indexOf(0) + 1);
      }
      found.push([type, keyword, type === 'iTXt' ? words.toString('utf8') : words.toString('latin1')]);
    }
    at += 12 + length;
  }
  return found;
}

describe('the page\'s PNG carries tilconv\'s text chunks', () => {
  const kTilconvAlign = { left: 'left', x: 'offset', right: 'right' };
  const kCases = [
    { file: 'gem.til', align: 'left' },
    { file: 'gem.til', align: 'x' },
    { file: 'gem.til', align: 'right' },
    { file: 'ball.til', align: 'right' },
    { file: 'landscape.til' },
    { file: 'gradient16.til' },
    { file: 'naïve gem.til', align: 'left' },
  ];
  for (const c of kCases) {
    test(`${c.file}${c.align ? `, align ${c.align}` : ''}`, async () => {
      const { page } = opened.session;
      await openTile(page, `${opened.name}/${c.file}`);
      if (c.align && (await page.isVisible('#align-buttons'))) {
        await page.evaluate(() => {
          document.body.dataset.viewer = '';
        });
        await page.click(`#align-${c.align}`);
        await waitShown(page);
      }
      const { bytes } = await downloadOf(page, () => page.click('#save-png'));
      const expected = tilconvBytes(join(opened.folder, c.file), 'png', ['-a', kTilconvAlign[c.align ?? 'x']]);
      assert.deepEqual(textChunks(bytes), textChunks(expected));
      assert.ok(textChunks(expected).length > 0);
      if (c.align === 'left') {
        // tilconv imports the page's PNG as it imports its own: at the alignment recorded.
        const work = temporaryFolder();
        try {
          const picture = writeFile(work, 'page.png', bytes);
          run(tilconvPath, ['-q', '-f', 'til', '--like', join(opened.folder, c.file), '-o', join(work, 'out'), picture]);
          assert.deepEqual(readFileSync(join(work, 'out', 'page.til')), readFileSync(join(opened.folder, c.file)));
        } finally {
          rmSync(work, { recursive: true, force: true });
        }
      }
      await page.click('#back');
    });
  }

  test('the page imports tilconv\'s PNG at the alignment it records, whatever the viewer shows', async () => {
    const { page } = opened.session;
    await openTile(page, `${opened.name}/gem.til`);
    const png = tilconvBytes(join(opened.folder, 'gem.til'), 'png', ['-a', 'left']);
    const { bytes } = await downloadOf(page, () => dropFiles(page, '#stage', [{ name: 'gem.png', bytes: png }]));
    assert.deepEqual(bytes, readFileSync(join(opened.folder, 'gem.til')));
    await page.click('#back');
  });
});

describe('the import names what it found, in the page\'s words', () => {
  // A PNG header that claims `width` x `height`, with nothing after it.
  const pngHeader = (width, height) => {
    const bytes = Buffer.alloc(33);
    Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex').copy(bytes);
    bytes.writeUInt32BE(width, 16);
    bytes.writeUInt32BE(height, 20);
    bytes.set([8, 6, 0, 0, 0], 24);
    return bytes;
  };
  const kPictures = [
    { name: 'notes.png', bytes: () => Buffer.from('this is a text file, not a picture at all\n'.repeat(4)), expect: /^notes\.png: not a PNG or TGA picture: it has neither a PNG signature nor a TGA header, though its name ends in \.png$/ },
    { name: 'huge.png', bytes: () => pngHeader(40000, 40000), expect: /^huge\.png: PNG picture: the picture is 40000 x 40000: more than the 67108864 pixels/ },
    { name: 'real.tga', bytes: () => pngHeader(40000, 40000), expect: /^real\.tga: PNG picture \(though its name ends in \.tga\): the picture is 40000 x 40000/ },
  ];
  for (const p of kPictures) {
    test(p.name, async () => {
      const { page } = opened.session;
      await openTile(page, `${opened.name}/landscape.til`);
      await page.evaluate(() => {
        document.getElementById('viewer-message').className = '';
      });
      await dropFiles(page, '#stage', [{ name: p.name, bytes: p.bytes() }]);
      await page.waitForFunction(() => document.getElementById('viewer-message').classList.contains('bad'));
      assert.match(await page.textContent('#viewer-message'), p.expect);
      await page.click('#back');
    });
  }

  test('a colour off the palette names the page\'s own control', async () => {
    const { page } = opened.session;
    await openTile(page, `${opened.name}/landscape.til`);
    const png = fastPng.decode(tilconvBytes(join(opened.folder, 'landscape.til'), 'png'));
    const rgb = new Uint8Array(png.width * png.height * 3);
    for (let i = 0; i < png.width * png.height; ++i) rgb.set(png.palette[png.data[i]], 3 * i);
    const taken = new Set(png.palette.map((e) => e.join()));
    let colour = [1, 2, 3];
    while (taken.has(colour.join())) colour = [colour[0] + 1, 2, 3];
    rgb.set(colour, 0);
    await page.evaluate(() => {
      document.getElementById('viewer-message').className = '';
    });
    await dropFiles(page, '#stage', [{ name: 'off.png', bytes: fastPng.encode({ width: png.width, height: png.height, data: rgb, channels: 3, depth: 8 }) }]);
    await page.waitForFunction(() => document.getElementById('viewer-message').classList.contains('bad'));
    const shown = await page.textContent('#viewer-message');
    assert.match(shown, /“nearest colour” under Import/);
    assert.doesNotMatch(shown, /--/);
    await page.click('#back');
  });
});

test('a palette file too short is named', async () => {
  const { page } = opened.session;
  assert.equal(await openTile(page, `${opened.name}/short/gem.til`), 'shown');
  await page.evaluate(() => {
    document.body.dataset.viewer = '';
  });
  await page.selectOption('#palette', '7.spl');
  await waitShown(page);
  assert.equal(await page.textContent('#viewer-message'), '7.spl is 0 bytes, not the 1032 bytes of a palette file: the colours it lacks show as black');
  await page.click('#back');
});

test('the ZIP\'s failures are a list that opens, the status one line', async () => {
  const { page } = opened.session;
  const good = (await shownTiles(page)).filter((t) => t.kind !== 'failed').length;
  await downloadOf(page, () => page.click('#zip'));
  assert.equal(await page.textContent('#status'), `${good} files packed as TGA; not packed: 1 (listed below)`);
  assert.equal(await page.textContent('#zip-failures summary'), '1 file not packed');
  await page.click('#zip-failures summary');
  const items = await page.$$eval('#zip-failures li', (list) => list.map((item) => item.textContent));
  assert.equal(items.length, 1);
  assert.match(items[0], new RegExp(`^${opened.name}/broken\\.til: `));
  assert.ok(await page.locator('#zip-failures li').first().isVisible());
});

describe('page-level notices', () => {
  test('a site without its .wasm says so once for the page, not on every tile', async () => {
    const site = temporaryFolder('quorvex-site-');
    try {
      cpSync(webDir, site, { recursive: true });
      rmSync(join(site, 'quorvex-til.wasm'));
      const server = await new StaticServer().start(site);
      const { page, context } = await openPage(opened.browser, server);
      await page.setInputFiles('#pick-folder', opened.folder);
      await waitTiles(page);
      await page.locator('#notices [role=alert]').waitFor();
      assert.equal(await page.locator('#notices p').count(), 1);
      assert.match(await page.textContent('#notices p'), /^The picture decoder could not be loaded, so no \.til file can be read here\./);
      const tiles = await shownTiles(page);
      assert.ok(tiles.every((t) => t.kind === 'failed' && t.error === 'not read: the picture decoder could not be loaded'), JSON.stringify(tiles.slice(0, 2)));
      await context.close();
      await server.stop();
    } finally {
      rmSync(site, { recursive: true, force: true });
    }
  });

  test('an address that is not a secure context says offline use needs https or localhost', async () => {
    const server = await new StaticServer().start();
    const browser = await launchBrowser(['--host-resolver-rules=MAP quorvex.test 127.0.0.1']);
    try {
      const page = await (await browser.newContext()).newPage();
      await page.goto(`http://quorvex.test:${server.port}/`);
      assert.equal(await page.evaluate(() => window.isSecureContext), false);
      assert.match(await page.textContent('#notices'), /^Offline use needs the page served over https or from localhost/);
    } finally {
      await browser.close();
      await server.stop();
    }
  });

  test('a new version waiting offers a reload', async () => {
    const site = temporaryFolder('quorvex-site-');
    try {
      cpSync(webDir, site, { recursive: true });
      const server = await new StaticServer().start(site);
      const { page, context } = await openPage(opened.browser, server);
      await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
      });
      await page.reload();
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
      assert.equal(await page.locator('#notices p').count(), 0);
      // A new build: another version of the service worker.
      const sw = readFileSync(join(site, 'sw.js'), 'utf8');
      writeFileSync(join(site, 'sw.js'), `${sw}\n// another build\n`);
      await page.reload();
      await page.locator('#new-version button').waitFor();
      assert.equal(await page.textContent('#new-version'), 'A new version of the viewer is ready.Reload');
      await Promise.all([page.waitForEvent('load'), page.click('#new-version button')]);
      await openFolder(page, opened.folder);
      await context.close();
      await server.stop();
    } finally {
      rmSync(site, { recursive: true, force: true });
    }
  });
});
