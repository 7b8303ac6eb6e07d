// What the page tests share: the fixtures (the project's generator and the real tilconv), a real
// static server on 127.0.0.1 serving the web build, and Debian's Chromium driven headless by
// playwright-core. Paths come from the environment that `make web-test` sets:
//   QUORVEX_WEB_DIR (the web build), QUORVEX_TILCONV, QUORVEX_TILGEN.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { after, before } from 'node:test';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const require = createRequire(import.meta.url);
const { chromium } = require(join(root, 'node_modules', 'playwright-core'));
export const fastPng = await import(join(root, 'node_modules', 'fast-png', 'lib', 'index.js'));
export const fflate = await import(join(root, 'node_modules', 'fflate', 'esm', 'index.mjs'));

export const webDir = resolve(process.env.QUORVEX_WEB_DIR ?? join(root, 'build-web'));
export const tilconvPath = resolve(process.env.QUORVEX_TILCONV ?? join(root, 'build', 'tilconv'));
export const tilgenPath = resolve(process.env.QUORVEX_TILGEN ?? join(root, 'build', 'tilgen'));

for (const [what, path] of [['the web build', join(webDir, 'index.html')], ['the codec module', join(webDir, 'quorvex-til.wasm')], ['tilconv', tilconvPath], ['tilgen', tilgenPath]]) {
  if (!existsSync(path)) throw new Error(`${what} is missing: ${path} (make web-test builds it)`);
}

export function temporaryFolder(prefix = 'quorvex-page-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

export function run(program, args, { allowFailure = false } = {}) {
  const result = spawnSync(program, args, { encoding: 'buffer' });
  if (!allowFailure && result.status !== 0) {
    throw new Error(`${program} ${args.join(' ')} failed: ${result.stderr.toString()}`);
  }
  return { status: result.status, stdout: result.stdout, stderr: result.stderr.toString() };
}

export function tilconv(...args) {
  return run(tilconvPath, args);
}

// tilconv's output for one file into a fresh folder, as bytes.
export function tilconvBytes(input, format, extra = []) {
  const out = temporaryFolder('quorvex-tilconv-');
  try {
    tilconv('-q', '-f', format, ...extra, '-o', out, input);
    const base = input.split('/').pop().replace(/\.[^.]*$/, '');
    return readFileSync(join(out, `${base}.${format}`));
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

// The samples as the project's generator makes them: every kind (paletted, rgb565, sprite,
// sprite-spl with its palette 7.spl beside it) and a second palette file.
export function makeSamples() {
  const folder = temporaryFolder('quorvex-samples-');
  run(tilgenPath, [folder]);
  return folder;
}

// PNG bytes as RGBA, and the indices and palette of an indexed one.
export function readPng(bytes) {
  const png = fastPng.decode(bytes);
  const cells = png.width * png.height;
  const rgba = new Uint8Array(cells * 4);
  for (let i = 0; i < cells; ++i) {
    if (png.palette) {
      const index = png.data[i];
      const entry = png.palette[index];
      rgba.set([entry[0], entry[1], entry[2], entry.length > 3 ? entry[3] : png.transparency && index < png.transparency.length ? png.transparency[index] : 255], 4 * i);
    } else if (png.channels === 3) {
      rgba.set([png.data[3 * i], png.data[3 * i + 1], png.data[3 * i + 2], 255], 4 * i);
    } else if (png.channels === 4) {
      rgba.set(png.data.subarray(4 * i, 4 * i + 4), 4 * i);
    } else throw new Error(`unexpected PNG with ${png.channels} channels`);
  }
  return { ...png, rgba };
}

// ---- The server -------------------------------------------------------------------------------

export class StaticServer {
  async start(folder = webDir, port = 0) {
    this.folder = folder;
    this.process = spawn('python3', ['-u', '-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', folder], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.port = await new Promise((resolvePort, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error(`the static server did not start: ${text}`)), 20000);
      this.process.stdout.on('data', (chunk) => {
        text += chunk;
        const match = /port (\d+)/.exec(text);
        if (match) {
          clearTimeout(timer);
          resolvePort(Number(match[1]));
        }
      });
      this.process.stderr.on('data', () => {});
      this.process.on('exit', (code) => reject(new Error(`the static server ended (${code}): ${text}`)));
    });
    this.origin = `http://127.0.0.1:${this.port}`;
    return this;
  }

  async stop() {
    if (!this.process || this.process.exitCode !== null) return;
    const ended = new Promise((resolveEnd) => this.process.once('exit', resolveEnd));
    this.process.kill('SIGTERM');
    await ended;
  }
}

// ---- The browser ----------------------------------------------------------------------------

// Debian's Chromium, headless, as root on a machine with a closed network: no sandbox (root), no
// GPU, and none of the browser's own background connections.
export async function launchBrowser(extra = []) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...extra,
    ],
  });
}

// A page of a fresh context that records every request it or its workers make.
export async function openPage(browser, server, { hash = '' } = {}) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1200, height: 800 } });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${server.origin}/${hash}`);
  return { context, page, requests, errors };
}

// The set-up of a test file: before its tests, `make()` makes a folder (and returns its path), the
// static server and Chromium start and a page opens that folder through its folder picker; after
// them all of it ends and the folder is removed. The object returned has, once its tests run,
// `folder`, `name` (the folder's own name, the first part of the page's paths), `server`,
// `browser` and `session` (what openPage gives). With `page: false` only the folder is made and
// the browser started: the tests open their own pages, on servers of their own.
export function openedFolder(make, { page = true } = {}) {
  const opened = {};
  before(async () => {
    opened.folder = make();
    opened.name = basename(opened.folder);
    opened.browser = await launchBrowser();
    if (!page) return;
    opened.server = await new StaticServer().start();
    opened.session = await openPage(opened.browser, opened.server);
    await openFolder(opened.session.page, opened.folder);
  });
  after(async () => {
    await opened.browser?.close();
    await opened.server?.stop();
    if (opened.folder) rmSync(opened.folder, { recursive: true, force: true });
  });
  return opened;
}

// Opens `folder` through the page's folder picker and waits until every tile is read.
export async function openFolder(page, folder) {
  await page.setInputFiles('#pick-folder', folder);
  await waitTiles(page);
}

// Waits until the opened files are read and the gallery shows tiles.
export async function waitTiles(page) {
  await page.waitForFunction(() => document.body.dataset.indexing === 'done' && document.querySelector('#gallery .tile') !== null);
}

// Every tile the gallery lets through, in its order, as the page shows them: the path, and the
// size and kind its facts line gives (kind 'failed' and the error for a file that is not
// readable). The gallery keeps only the tiles in sight in the document, so it is scrolled through
// from the top, and left where it was.
export async function shownTiles(page) {
  return page.evaluate(async () => {
    const gallery = document.getElementById('gallery');
    if (gallery.hidden) throw new Error('the gallery is not shown');
    const kept = gallery.scrollTop;
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const found = new Map();
    let total = 0;
    for (let top = 0; ; top += Math.max(1, gallery.clientHeight)) {
      gallery.scrollTop = top;
      await frame();
      for (const tile of gallery.querySelectorAll('.tile')) {
        total = Number(tile.getAttribute('aria-setsize'));
        const facts = tile.querySelector('.facts').textContent;
        const size = /^(\d+) x (\d+), (.+)$/.exec(facts);
        found.set(Number(tile.getAttribute('aria-posinset')), {
          path: tile.dataset.path,
          kind: size ? size[3] : facts === 'not readable' ? 'failed' : facts,
          width: size ? Number(size[1]) : undefined,
          height: size ? Number(size[2]) : undefined,
          error: tile.querySelector('.error')?.textContent,
        });
      }
      if (found.size >= total || top + gallery.clientHeight >= gallery.scrollHeight) break;
    }
    gallery.scrollTop = kept;
    await frame();
    return [...found.entries()].sort((a, b) => a[0] - b[0]).map(([, tile]) => tile);
  });
}

// The alignment the viewer's buttons show as chosen.
export async function shownAlign(page) {
  return page.evaluate(() => document.querySelector('#align-buttons .on')?.id.replace('align-', ''));
}

export async function waitShown(page) {
  await page.waitForFunction(() => ['shown', 'failed'].includes(document.body.dataset.viewer));
  return page.evaluate(() => document.body.dataset.viewer);
}

// Opens a file of the loaded folder in the viewer by clicking its tile (found through the name
// filter, since only the tiles in sight exist).
export async function openTile(page, path) {
  if (!(await page.locator('#viewer').isHidden())) await page.click('#back');
  await page.fill('#filter-name', path.split('/').pop());
  await page.evaluate(() => {
    document.body.dataset.viewer = '';
  });
  await page.click(`.tile[data-path="${path}"]`);
  const outcome = await waitShown(page);
  await page.evaluate(() => {
    document.getElementById('filter-name').value = '';
    document.getElementById('filter-name').dispatchEvent(new Event('input'));
  });
  return outcome;
}

// The bytes of the download that `action` starts.
export async function downloadOf(page, action) {
  const [download] = await Promise.all([page.waitForEvent('download'), action()]);
  const path = await download.path();
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

// Drops files (name and bytes) onto `selector`, as a drag from the desktop would.
export async function dropFiles(page, selector, files) {
  const transfer = await page.evaluateHandle((list) => {
    const data = new DataTransfer();
    for (const { name, bytes } of list) data.items.add(new File([new Uint8Array(bytes)], name));
    return data;
  }, files.map(({ name, bytes }) => ({ name, bytes: Array.from(bytes) })));
  await page.dispatchEvent(selector, 'drop', { dataTransfer: transfer });
}

// Drops a folder of the disk onto `selector` through the browser's own drag and drop (the page
// gets its entries and walks them, as with a folder dragged from the desktop).
export async function dropFolder(page, selector, path) {
  const box = await page.locator(selector).boundingBox();
  const session = await page.context().newCDPSession(page);
  await session.send('Input.setInterceptDrags', { enabled: false });
  const data = { items: [], files: [path], dragOperationsMask: 1 };
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) await session.send('Input.dispatchDragEvent', { type, ...at, data });
  await session.detach();
}

// The canvas of the viewer as RGBA.
export async function canvasPixels(page) {
  const { width, height, data } = await page.evaluate(() => {
    // Copied through a canvas of its own: the viewer's canvas shows a bitmap the workers made
    // and has no 2D context to read back from.
    const canvas = document.getElementById('picture');
    const copy = new OffscreenCanvas(canvas.width, canvas.height).getContext('2d');
    copy.drawImage(canvas, 0, 0);
    const image = copy.getImageData(0, 0, canvas.width, canvas.height);
    return { width: image.width, height: image.height, data: Array.from(image.data) };
  });
  return { width, height, rgba: Uint8Array.from(data) };
}

export function writeFile(folder, name, bytes) {
  mkdirSync(dirname(join(folder, name)), { recursive: true });
  writeFileSync(join(folder, name), bytes);
  return join(folder, name);
}
