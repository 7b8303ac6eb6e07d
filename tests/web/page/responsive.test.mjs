// Nothing holds the page's thread: while a file whose header lies (8192 x 8192 in 30 bytes) is
// shown, while a picture past the cap is dropped for import, and while a ZIP of 2,000 files is
// made, the browser reports no task of the page's thread longer than 200 ms (its own long task
// timing, PerformanceObserver); the ZIP has every file, and its Cancel stops it.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { linkSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { dropFiles, fflate, openTile, openedFolder, run, temporaryFolder, tilgenPath } from './support.mjs';

const kLongestMs = 200;
const kZipFiles = 2000;

// The samples, files whose header claims 8192 x 8192 pixels (the cap) in 30 bytes, and a
// subfolder of kZipFiles small pictures.
function makeFolder() {
  const folder = temporaryFolder('quorvex-responsive-');
  run(tilgenPath, [folder]);
  for (const [name, from] of [['lying.til', 'landscape.til'], ['lying-sprite.til', 'gem.til']]) {
    const bytes = new Uint8Array(readFileSync(join(folder, from)).subarray(0, 30));
    new DataView(bytes.buffer).setUint16(2, 8192, true);
    new DataView(bytes.buffer).setUint16(4, 8192, true);
    writeFileSync(join(folder, name), bytes);
  }
  const many = join(folder, 'many');
  mkdirSync(many);
  run(tilgenPath, ['--paletted', '96', '64', join(many, 'seed.til')]);
  for (let i = 0; i < kZipFiles - 1; ++i) linkSync(join(many, 'seed.til'), join(many, `s${String(i).padStart(4, '0')}.til`));
  return folder;
}

const opened = openedFolder(makeFolder);

// Starts recording the page's long tasks; the function returned gives their durations so far.
async function watchLongTasks(page) {
  const handle = await page.evaluateHandle(() => {
    const durations = [];
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) durations.push(Math.round(entry.duration));
    });
    observer.observe({ type: 'longtask' });
    return { durations, observer };
  });
  return async () => {
    // Two frames, so that a task that ended is reported.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    return handle.evaluate(({ durations }) => [...durations]);
  };
}

function assertNoLongTask(durations) {
  assert.deepEqual(durations.filter((ms) => ms > kLongestMs), [], `tasks over ${kLongestMs} ms: ${durations.join(', ')}`);
}

describe('a lying header is shown without holding the page', () => {
  for (const name of ['lying.til', 'lying-sprite.til']) {
    test(name, async () => {
      const { page } = opened.session;
      const longTasks = await watchLongTasks(page);
      const outcome = await openTile(page, `${opened.name}/${name}`);
      assert.ok(['shown', 'failed'].includes(outcome));
      if (outcome === 'shown') {
        // Laid out at the picture's size (here 1:1), from a bitmap of fewer pixels.
        await page.keyboard.press('1');
        const box = await page.evaluate(() => [document.getElementById('picture').style.width, document.getElementById('picture').style.height]);
        assert.deepEqual(box, ['8192px', '8192px']);
        assert.match(await page.textContent('#zoom-text'), /^100 %$/);
      }
      // Back to the gallery: the page lets go of the picture.
      await page.click('#back');
      assertNoLongTask(await longTasks());
    });
  }
});

// A PNG's IHDR or a TGA's header that gives more than 2^26 pixels, with nothing after it.
function pngHead(width, height) {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  bytes.set([8, 2, 0, 0, 0], 24);
  return bytes;
}

function tgaHead(width, height) {
  const bytes = new Uint8Array(18);
  bytes[2] = 2;
  new DataView(bytes.buffer).setUint16(12, width, true);
  new DataView(bytes.buffer).setUint16(14, height, true);
  bytes[16] = 24;
  return bytes;
}

describe('an import past the cap is refused from its header', () => {
  const cases = [
    { name: 'wide.png', bytes: pngHead(16000, 16000), size: '16000 x 16000' },
    { name: 'claims.png', bytes: pngHead(40000, 40000), size: '40000 x 40000' },
    { name: 'big.tga', bytes: tgaHead(65535, 65535), size: '65535 x 65535' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { page } = opened.session;
      await openTile(page, `${opened.name}/landscape.til`);
      const longTasks = await watchLongTasks(page);
      await page.evaluate(() => {
        document.getElementById('viewer-message').textContent = '';
      });
      await dropFiles(page, '#stage', [{ name: c.name, bytes: c.bytes }]);
      await page.waitForFunction(() => document.getElementById('viewer-message').classList.contains('bad') && document.getElementById('viewer-message').textContent !== '');
      const shown = await page.textContent('#viewer-message');
      assert.ok(shown.includes(`the picture is ${c.size}: more than the ${2 ** 26} pixels`), shown);
      assertNoLongTask(await longTasks());
      await page.click('#back');
    });
  }
});

describe(`a ZIP of ${kZipFiles} files`, () => {
  async function openMany(page) {
    await page.fill('#filter-name', '');
    await page.setInputFiles('#pick-folder', join(opened.folder, 'many'));
    await page.waitForFunction((count) => document.body.dataset.indexing === 'done' && document.getElementById('status').textContent.startsWith(`${count} .til files`), kZipFiles);
  }

  test('is made without holding the page, every file in it', async () => {
    const { page } = opened.session;
    await openMany(page);
    await page.selectOption('#zip-format', 'tga');
    const longTasks = await watchLongTasks(page);
    // A busy machine takes long for 2000 files: the download is waited for longer than usual.
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 600000 }), page.click('#zip')]);
    const bytes = readFileSync(await download.path());
    assertNoLongTask(await longTasks());
    const names = Object.keys(fflate.unzipSync(new Uint8Array(bytes)));
    assert.equal(names.length, kZipFiles);
    assert.ok(names.includes('many/seed.tga') && names.includes('many/s1998.tga'), names.slice(0, 3).join());
    assert.ok(await page.isHidden('#zip-cancel'));
  });

  test('stops at Cancel, with no download', async () => {
    const { page } = opened.session;
    let downloads = 0;
    const count = () => {
      downloads += 1;
    };
    page.on('download', count);
    try {
      await page.click('#zip');
      await page.waitForFunction(() => Number(document.getElementById('progress').value) > 0);
      await page.click('#zip-cancel');
      await page.waitForFunction(() => /cancelled/.test(document.getElementById('status').textContent));
      assert.match(await page.textContent('#status'), /^The ZIP was cancelled after \d+ of 2000 files\.$/);
      assert.ok(await page.isHidden('#zip-cancel'));
      assert.ok(await page.isEnabled('#zip'));
      await page.waitForTimeout(500);
      assert.equal(downloads, 0);
    } finally {
      page.off('download', count);
    }
  });
});
