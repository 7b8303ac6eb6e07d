// The page keeps its state inside its modules: after a folder is opened, a picture shown and a
// ZIP made, neither the page nor its decoding workers have a global of their own beyond what a
// blank page and a blank worker of the same browser have. The tests read the page itself.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { downloadOf, makeSamples, openTile, openedFolder } from './support.mjs';

const opened = openedFolder(makeSamples);

const ownNames = () => Object.getOwnPropertyNames(globalThis).sort();

test('the page and its workers define no globals', async () => {
  const { page } = opened.session;
  await openTile(page, `${opened.name}/ball.til`);
  await downloadOf(page, () => page.click('#save-png'));
  await page.click('#back');
  await downloadOf(page, () => page.click('#zip'));

  // A document of the same origin (so as secure a context) that runs no script of the page.
  const blank = await page.context().newPage();
  await blank.goto(`${opened.server.origin}/precache.json`);
  const windowBaseline = new Set(await blank.evaluate(ownNames));
  const workerBaseline = new Set(
    await blank.evaluate(
      () =>
        new Promise((resolve) => {
          const source = 'postMessage(Object.getOwnPropertyNames(globalThis))';
          const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })), { type: 'module' });
          worker.onmessage = (event) => resolve(event.data);
          worker.onerror = () => resolve([]);
        }),
    ),
  );
  await blank.close();

  assert.deepEqual((await page.evaluate(ownNames)).filter((name) => !windowBaseline.has(name)), []);
  const workers = page.workers();
  assert.ok(workers.length > 0);
  for (const worker of workers) {
    assert.deepEqual((await worker.evaluate(ownNames)).filter((name) => !workerBaseline.has(name)), [], worker.url());
  }
});
