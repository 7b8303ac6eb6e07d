// The web edition's gallery on the bench folder: opens FOLDER through the page's folder picker
// in Debian's Chromium (headless, a fresh browser each run) and prints one line a run:
//   <milliseconds> <peak kilobytes> <read-only milliseconds> <browser ms> <browser I/O ms> <renderer ms> <first screen ms>
// the time from the picker handing the files to the page until every tile's thumbnail is made
// and the tiles in sight are drawn, and the peak resident memory of the page's processes (the
// renderer, which runs the page and its decoding workers). Then what bounds the first figure:
// - the time the same browser takes only to read the picked files, in a bare page of the same
//   origin that hands them to two workers 32 files a message, each reading a message's files
//   with one read, as the gallery does, and decodes and draws nothing;
// - the processor time the gallery's run took in the browser process (and of it its I/O thread,
//   which serves every read of a picked file, one after another) and in the renderer (the page
//   and its workers), counted from the files handed over until every tile is drawn;
// and last the time from the pick until the first screen of tiles is drawn (every tile in sight
// shows its thumbnail or its error).
// Both moments are seen from outside the page's code, as a user sees them: each animation frame
// after the pick looks at the tiles in the gallery's sight and at the page's indexing state.
// With `gallery-only` as the fourth argument the bare read is left out (its fields print 0).
//
//   node bench/web_gallery.mjs WEB_DIR FOLDER RUNS [gallery-only]
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(import.meta.url)(join(root, 'node_modules', 'playwright-core'));
const [webDir, folder, runsText = '3', mode = ''] = process.argv.slice(2);

const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', webDir], { stdio: ['ignore', 'pipe', 'ignore'] });
const port = await new Promise((resolvePort) => {
  let text = '';
  server.stdout.on('data', (chunk) => {
    text += chunk;
    const match = /port (\d+)/.exec(text);
    if (match) resolvePort(Number(match[1]));
  });
});

function peakKilobytes(pid) {
  try {
    const match = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// Processor milliseconds of each thread of the process `pid`, by thread id: {name, ms}.
function threadTimes(pid) {
  const times = new Map();
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return times;
  }
  for (const task of tasks) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // utime and stime, in clock ticks of 10 ms.
      times.set(task, { name, ms: (Number(fields[11]) + Number(fields[12])) * 10 });
    } catch {
      // The thread ended.
    }
  }
  return times;
}

function processorTimes(processes) {
  return processes.map(({ type, id }) => ({ type, threads: threadTimes(id) }));
}

// {browser, browserIo, renderer}: processor milliseconds spent between two processorTimes.
function spent(before, after) {
  const sum = { browser: 0, browserIo: 0, renderer: 0 };
  after.forEach(({ type, threads }, i) => {
    for (const [task, { name, ms }] of threads) {
      const used = ms - (before[i].threads.get(task)?.ms ?? 0);
      if (type === 'browser') {
        sum.browser += used;
        if (name === 'Chrome_IOThread') sum.browserIo += used;
      } else if (type === 'renderer') sum.renderer += used;
    }
  });
  return sum;
}

// The bare reading page: two workers (made from the page's own script), each given 32 picked
// files a message and reading them with one read of a blob made of them, as the gallery's workers
// read; window.readDone holds the milliseconds from the files handed over to the last file read.
const readOnlyPage = `<!doctype html><meta charset=utf-8><input id=pick type=file webkitdirectory multiple>
<script>
const source = 'onmessage = async (event) => { const buffer = await new Blob(event.data).arrayBuffer(); postMessage(buffer.byteLength); };';
const workers = [0, 1].map(() => new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' }))));
document.getElementById('pick').addEventListener('change', (event) => {
  const started = performance.now();
  const files = Array.from(event.target.files);
  let waiting = 0;
  for (const worker of workers) {
    worker.onmessage = () => {
      if (--waiting === 0) window.readDone = performance.now() - started;
    };
  }
  for (let first = 0, i = 0; first < files.length; first += 32, ++i) {
    waiting += 1;
    workers[i % 2].postMessage(files.slice(first, first + 32));
  }
});
</script>`;

// As a user would: the page is loaded and its decoding workers have started and compiled the codec
// before a folder is opened. The workers say nothing to the outside, so this waits until they
// exist, then until the page's main thread is idle, then one more second for their compiles.
async function settled(page) {
  await page.waitForLoadState('load');
  const deadline = Date.now() + 30000;
  let workers = -1;
  while (Date.now() < deadline) {
    const now = page.workers().length;
    if (now > 0 && now === workers) break;
    workers = now;
    await page.waitForTimeout(250);
  }
  await page.evaluate(() => new Promise((resolve) => requestIdleCallback(resolve, { timeout: 5000 })));
  await page.waitForTimeout(1000);
}

// Runs in the page before the pick: window.benchTiles gets the moment of the pick (the change
// event, seen before the page's own handler), the first frame whose tiles in sight all show a
// thumbnail or an error (the first screen), and the first frame after that in which the page's
// indexing is done too (every tile drawn), with the number of tiles that show an error.
function watchTiles() {
  const seen = { startedAt: undefined, firstScreenAt: undefined, drawnAt: undefined, failed: 0 };
  window.benchTiles = seen;
  const inSight = () => {
    const gallery = document.getElementById('gallery');
    const view = gallery.getBoundingClientRect();
    return [...gallery.querySelectorAll('.tile')].filter((tile) => {
      const box = tile.getBoundingClientRect();
      return box.bottom > view.top && box.top < view.bottom && box.right > view.left && box.left < view.right;
    });
  };
  const shown = (tile) => tile.querySelector('.thumb canvas, .thumb img, .thumb .error') !== null;
  const frame = () => {
    const tiles = inSight();
    const drawn = tiles.length > 0 && tiles.every(shown);
    if (drawn && seen.firstScreenAt === undefined) seen.firstScreenAt = performance.now();
    if (drawn && document.body.dataset.indexing === 'done') {
      seen.drawnAt = performance.now();
      // The status line counts the files not readable; the tiles in sight show theirs.
      const status = /(\d+) not readable/.exec(document.getElementById('status')?.textContent ?? '');
      seen.failed = Math.max(status ? Number(status[1]) : 0, document.querySelectorAll('#gallery .tile .thumb .error').length);
      return;
    }
    requestAnimationFrame(frame);
  };
  addEventListener(
    'change',
    () => {
      if (seen.startedAt !== undefined) return;
      seen.startedAt = performance.now();
      requestAnimationFrame(frame);
    },
    { capture: true },
  );
}

try {
  for (let run = 0; run < Number(runsText); ++run) {
    const browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const page = await (await browser.newContext({ viewport: { width: 1200, height: 800 } })).newPage();
    await page.goto(`http://127.0.0.1:${port}/`);
    await settled(page);
    await page.evaluate(watchTiles);
    const cdp = await browser.newBrowserCDPSession();
    const processes = (await cdp.send('SystemInfo.getProcessInfo')).processInfo;
    // The page's change handler has run when setInputFiles returns: the processor time is
    // counted from there (the picker making its list of files is not the page's work).
    await page.setInputFiles('#pick-folder', folder);
    const before = processorTimes(processes);
    await page.waitForFunction(() => window.benchTiles.drawnAt !== undefined, null, { timeout: 600000 });
    const cpu = spent(before, processorTimes(processes));
    const { startedAt, firstScreenAt, drawnAt, failed } = await page.evaluate(() => window.benchTiles);
    const ms = drawnAt - startedAt;
    const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
    const peak = processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + peakKilobytes(p.id), 0);
    if (failed) throw new Error(`${failed} files of the bench folder failed in the page`);
    let readMs = 0;
    if (mode !== 'gallery-only') {
      // The bare read, in a context of its own (the gallery's service worker does not answer it).
      const reading = await (await browser.newContext()).newPage();
      await reading.route('**/bench-read-only.html', (route) => route.fulfill({ contentType: 'text/html', body: readOnlyPage }));
      await reading.goto(`http://127.0.0.1:${port}/bench-read-only.html`);
      await reading.setInputFiles('#pick', folder);
      await reading.waitForFunction(() => window.readDone !== undefined, null, { timeout: 600000 });
      readMs = await reading.evaluate(() => window.readDone);
    }
    console.log(`${Math.round(ms)} ${peak} ${Math.round(readMs)} ${cpu.browser} ${cpu.browserIo} ${cpu.renderer} ${Math.round(firstScreenAt - startedAt)}`);
    await browser.close();
  }
} finally {
  server.kill();
}
