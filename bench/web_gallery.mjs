// The web edition's gallery on the bench folder: opens FOLDER through the page's folder picker
// in Debian's Chromium (headless, a fresh browser each run) and prints one line a run:
//   <milliseconds> <peak kilobytes>
// the time from the picker handing the files to the page until every tile's thumbnail is made
// and the tiles in sight are drawn, and the peak resident memory of the page's processes (the
// renderer, which runs the page and its decoding workers).
//
//   node bench/web_gallery.mjs WEB_DIR FOLDER RUNS
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(import.meta.url)(join(root, 'node_modules', 'playwright-core'));
const [webDir, folder, runsText = '3'] = process.argv.slice(2);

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

try {
  for (let run = 0; run < Number(runsText); ++run) {
    const browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const page = await (await browser.newContext({ viewport: { width: 1200, height: 800 } })).newPage();
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.waitForFunction(() => window.quorvexPage !== undefined);
    // As a user would: the page is loaded and its workers are ready before a folder is opened.
    await page.evaluate(() => window.quorvexPage.pool.ready);
    await page.setInputFiles('#pick-folder', folder);
    await page.waitForFunction(() => document.body.dataset.indexing === 'done' && window.quorvexPage.state.drawnAt !== undefined, null, { timeout: 600000 });
    const ms = await page.evaluate(() => window.quorvexPage.state.drawnAt - window.quorvexPage.state.startedAt);
    const cdp = await browser.newBrowserCDPSession();
    const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
    const peak = processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + peakKilobytes(p.id), 0);
    const failed = await page.evaluate(() => window.quorvexPage.state.failed);
    if (failed) throw new Error(`${failed} files of the bench folder failed in the page`);
    console.log(`${Math.round(ms)} ${peak}`);
    await browser.close();
  }
} finally {
  server.kill();
}
