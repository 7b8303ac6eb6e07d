// The opened set is what the page shows: an opening without a .til file keeps what is open and
// says so; files added later join the set, a palette added after the fact serves the sprites that
// asked for it; a tile whose file is gone fails in words; tiles of several folders name theirs.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { copyFileSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { StaticServer, dropFiles, makeSamples, openFolder, openPage, openTile, openedFolder, shownTiles, waitShown, waitTiles, writeFile } from './support.mjs';

const opened = openedFolder(
  () => {
    const folder = makeSamples();
    for (const sub of ['a', 'b']) {
      mkdirSync(join(folder, 'sets', sub), { recursive: true });
      copyFileSync(join(folder, sub === 'a' ? 'gem.til' : 'landscape.til'), join(folder, 'sets', sub, 'pic7.til'));
    }
    writeFile(folder, 'notes.txt', new TextEncoder().encode('not a picture\n'));
    return folder;
  },
  { page: false },
);

async function freshPage() {
  opened.server ??= await new StaticServer().start();
  return openPage(opened.browser, opened.server);
}

describe('an opening without a .til file keeps what is open', () => {
  const kOpenings = [
    { what: 'a text file', files: ['notes.txt'] },
    { what: 'a palette only', files: ['7.spl'] },
    { what: 'a PNG', files: ['picture.png'] },
  ];
  for (const { what, files } of kOpenings) {
    for (const how of ['picked', 'dropped']) {
      test(`${what}, ${how}`, async () => {
        const { page, context, errors } = await freshPage();
        await openFolder(page, opened.folder);
        const before = await shownTiles(page);
        const list = files.map((file) => ({ name: file, bytes: file.endsWith('.png') ? Buffer.from('89504e470d0a1a0a', 'hex') : readFileSync(join(opened.folder, file)) }));
        if (how === 'picked') await page.setInputFiles('#pick-files', list.map(({ name, bytes }) => ({ name, mimeType: 'application/octet-stream', buffer: bytes })));
        else await dropFiles(page, '#gallery', list);
        await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('No .til files among the opened files.'));
        assert.deepEqual(await shownTiles(page), before);
        // Every tile still opens.
        assert.equal(await openTile(page, `${opened.name}/gem.til`), 'shown');
        assert.deepEqual(errors, []);
        await context.close();
      });
    }
  }
});

test('a palette added after the fact serves the sprite that asked for it', async () => {
  const { page, context, errors } = await freshPage();
  await page.setInputFiles('#pick-files', [join(opened.folder, 'ball.til'), join(opened.folder, 'gem.til')]);
  await waitTiles(page);
  assert.deepEqual((await shownTiles(page)).map((t) => t.kind), ['failed', 'sprite']);
  // In the viewer the sprite waits for its palette.
  await page.click('.tile[data-path="ball.til"]');
  assert.equal(await waitShown(page), 'failed');
  assert.match(await page.textContent('#viewer-message'), /^cannot open its palette file 7\.spl: .*Add files/);
  await page.evaluate(() => {
    document.body.dataset.viewer = '';
  });
  await page.setInputFiles('#pick-add', [join(opened.folder, '7.spl')]);
  assert.equal(await waitShown(page), 'shown');
  assert.equal(await page.inputValue('#palette'), '');
  await page.click('#back');
  await page.waitForFunction(() => document.body.dataset.indexing === 'done' && !document.querySelector('.tile.failed'));
  assert.deepEqual((await shownTiles(page)).map((t) => [t.path, t.kind]), [['ball.til', 'sprite-spl'], ['gem.til', 'sprite']]);
  // Added .til files join the set.
  await page.setInputFiles('#pick-add', [join(opened.folder, 'landscape.til')]);
  await page.waitForFunction(() => document.querySelectorAll('.tile.done').length === 3);
  assert.deepEqual((await shownTiles(page)).map((t) => t.path), ['ball.til', 'gem.til', 'landscape.til']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a tile whose file is gone says so and throws nothing', async () => {
  const folder = join(opened.folder, 'gone');
  mkdirSync(folder, { recursive: true });
  for (const file of ['gem.til', 'landscape.til']) copyFileSync(join(opened.folder, file), join(folder, file));
  const { page, context, errors } = await freshPage();
  await openFolder(page, folder);
  rmSync(join(folder, 'gem.til'));
  assert.equal(await openTile(page, 'gone/gem.til'), 'failed');
  assert.notEqual(await page.textContent('#viewer-message'), '');
  assert.equal(await openTile(page, 'gone/landscape.til'), 'shown');
  assert.deepEqual(errors, []);
  rmSync(folder, { recursive: true, force: true });
  await context.close();
});

test('tiles of files of the same name in several folders name their folder', async () => {
  const { page, context } = await freshPage();
  await page.setInputFiles('#pick-folder', join(opened.folder, 'sets'));
  await waitTiles(page);
  const folders = await page.$$eval('.tile', (tiles) => tiles.map((tile) => [tile.querySelector('.name').textContent, tile.querySelector('.folder')?.textContent]));
  assert.deepEqual(folders, [
    ['pic7.til', 'in sets/a'],
    ['pic7.til', 'in sets/b'],
  ]);
  await context.close();
});
