// Loading the module: in Node's main thread without touching the process's own handlers, in a
// worker thread, and more than once in one program.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { Worker } from 'node:worker_threads';

import { difference, modulePath, read, til } from './support.mjs';

test('load: a script keeps its process handlers and its exit code', () => {
  const script = `
    const events = ['uncaughtException', 'unhandledRejection', 'exit'];
    const before = events.map((e) => process.listenerCount(e));
    const { loadCodec } = await import(${JSON.stringify(modulePath)});
    await loadCodec();
    const after = events.map((e) => process.listenerCount(e));
    console.log(JSON.stringify({ before, after }));
    process.exitCode = 3;`;
  let output = '';
  let status = 0;
  try {
    execFileSync(process.execPath, ['--input-type=module', '-e', script], { encoding: 'utf8' });
  } catch (error) {
    output = error.stdout;
    status = error.status;
  }
  assert.equal(status, 3);
  const { before, after } = JSON.parse(output);
  assert.deepEqual(after, before);
});

test('load: codecs loaded twice work side by side, and from the .wasm bytes given', async () => {
  const { loadCodec } = await import(modulePath);
  const wasm = fs.readFileSync(new URL('quorvex-til.wasm', pathToFileURL(modulePath)));
  const second = await loadCodec({ wasmBinary: wasm });
  const bytes = read('gem.til');
  assert.equal(difference(second.decode(bytes).rgba, til.decode(bytes).rgba), null);
});

test('load: a worker thread decodes as the main thread does', async () => {
  const source = `
    import { parentPort, workerData } from 'node:worker_threads';
    const { loadCodec } = await import(workerData.modulePath);
    const til = await loadCodec();
    const picture = til.decode(workerData.bytes, { align: 'right' });
    parentPort.postMessage(picture.rgba, [picture.rgba.buffer]);`;
  const bytes = read('gem.til');
  const worker = new Worker(new URL(`data:text/javascript,${encodeURIComponent(source)}`),
    { workerData: { modulePath: pathToFileURL(modulePath).href, bytes } });
  const rgba = await new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  await worker.terminate();
  assert.equal(difference(rgba, til.decode(bytes, { align: 'right' }).rgba), null);
});
