// Export and import through the page in Chromium: the TGA download is tilconv's file byte for
// byte, the PNG download has tilconv's palette and indices; a PNG or TGA dropped onto the shown
// picture comes back as the original .til file, and an edited pixel changes only its row.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { basename, join } from 'node:path';
import { readFileSync, rmSync } from 'node:fs';
import {
  downloadOf,
  dropFiles,
  fastPng,
  makeSamples,
  openTile,
  openedFolder,
  readPng,
  run,
  tilconvBytes,
  tilconvPath,
  temporaryFolder,
  waitShown,
  writeFile,
} from './support.mjs';

const opened = openedFolder(makeSamples);

const kTilconvAlign = { left: 'left', x: 'offset', right: 'right' };
const kCases = [
  { file: 'landscape.til' },
  { file: 'gradient16.til' },
  { file: 'gem.til', align: 'left' },
  { file: 'gem.til', align: 'right' },
  { file: 'ball.til', align: 'x' },
  { file: 'ball.til', align: 'right', palette: 'pal.alt' },
];

const caseName = ({ file, align, palette }) => [file, align && `align ${align}`, palette && `palette ${palette}`].filter(Boolean).join(', ');

async function show(page, { file, align = 'x', palette = '' }) {
  await openTile(page, `${opened.name}/${file}`);
  const redraw = async (action) => {
    await page.evaluate(() => {
      document.body.dataset.viewer = '';
    });
    await action();
    await waitShown(page);
  };
  if (await page.isVisible('#align-buttons')) await redraw(() => page.click(`#align-${align}`));
  if (palette) await redraw(() => page.selectOption('#palette', palette));
}

function tilconvOptions({ align = 'x', palette }) {
  const options = ['-a', kTilconvAlign[align]];
  if (palette) options.push('-p', join(opened.folder, palette));
  return options;
}

describe('the TGA download equals tilconv\'s bytes', () => {
  for (const c of kCases) {
    test(caseName(c), async () => {
      const { page } = opened.session;
      await show(page, c);
      const { name, bytes } = await downloadOf(page, () => page.click('#save-tga'));
      assert.equal(name, c.file.replace('.til', '.tga'));
      assert.deepEqual(bytes, tilconvBytes(join(opened.folder, c.file), 'tga', tilconvOptions(c)));
    });
  }
});

describe('the PNG download has tilconv\'s palette and indices', () => {
  for (const c of [...kCases, { file: 'gem.til', align: 'x', transparent: true }, { file: 'ball.til', align: 'left', transparent: true }]) {
    test(`${caseName(c)}${c.transparent ? ', transparent' : ''}`, async () => {
      const { page } = opened.session;
      await show(page, c);
      if ((await page.isChecked('#png-transparent')) !== Boolean(c.transparent)) await page.click('#png-transparent');
      const { name, bytes } = await downloadOf(page, () => page.click('#save-png'));
      assert.equal(name, c.file.replace('.til', '.png'));
      const options = tilconvOptions(c);
      if (c.transparent) options.push('--transparent');
      const expected = readPng(tilconvBytes(join(opened.folder, c.file), 'png', options));
      const got = readPng(bytes);
      assert.deepEqual([got.width, got.height, got.channels, got.depth], [expected.width, expected.height, expected.channels, expected.depth]);
      assert.deepEqual(got.palette, expected.palette);
      assert.deepEqual(got.transparency, expected.transparency);
      assert.deepEqual(Buffer.from(got.data.buffer, got.data.byteOffset, got.data.byteLength), Buffer.from(expected.data.buffer, expected.data.byteOffset, expected.data.byteLength));
      if (c.transparent) await page.click('#png-transparent');
    });
  }
});

// The rows of a TGA file's pixel block (18-byte header, 3 bytes a pixel, the top row first).
function tgaRows(bytes) {
  const width = bytes[12] | (bytes[13] << 8);
  const height = bytes[14] | (bytes[15] << 8);
  return Array.from({ length: height }, (_, y) => Buffer.from(bytes.subarray(18 + 3 * width * y, 18 + 3 * width * (y + 1))));
}

async function importThrough(page, c, picture) {
  await page.evaluate(() => {
    document.getElementById('viewer-message').textContent = '';
  });
  const download = downloadOf(page, () => dropFiles(page, '#stage', [picture]));
  return download;
}

describe('an import through the page gives the original back byte for byte', () => {
  for (const c of kCases) {
    const formats = c.align ? ['png', 'tga', 'transparent png'] : ['png', 'tga'];
    for (const as of formats) {
      test(`${caseName(c)} as ${as.toUpperCase()}`, async () => {
        const { page } = opened.session;
        await show(page, c);
        const format = as.endsWith('png') ? 'png' : 'tga';
        const extra = as.startsWith('transparent') ? ['--transparent'] : [];
        const exported = tilconvBytes(join(opened.folder, c.file), format, [...tilconvOptions(c), ...extra]);
        const { name, bytes } = await importThrough(page, c, { name: c.file.replace('.til', `.${format}`), bytes: exported });
        assert.equal(name, c.file);
        assert.deepEqual(bytes, readFileSync(join(opened.folder, c.file)));
      });
    }
  }
});

// tilconv's PNG of the case with one covered pixel given another colour: the next palette entry,
// or for 16-bit pictures another 16-bit colour. Gives the PNG and the pixel's place.
function editedPng(c) {
  const source = join(opened.folder, c.file);
  const png = readPng(tilconvBytes(source, 'png', tilconvOptions(c)));
  const coverage = readPng(tilconvBytes(source, 'png', [...tilconvOptions(c), '--transparent']));
  // A covered cell in the middle rows.
  let cell = Math.floor(png.height / 2) * png.width;
  while (coverage.rgba[4 * cell + 3] === 0) cell += 1;
  const data = new Uint8Array(png.data);
  if (png.palette) data[cell] = (data[cell] + 1) % 256;
  else {
    // 0xF800 and 0x001F as the codec's colours, whichever the pixel is not.
    const red = [255, 3, 7];
    const other = data[3 * cell] === 255 ? [7, 3, 255] : red;
    data.set(other, 3 * cell);
  }
  const bytes = fastPng.encode({ width: png.width, height: png.height, data, channels: png.palette ? 1 : 3, depth: 8, palette: png.palette });
  return { bytes, x: cell % png.width, y: Math.floor(cell / png.width) };
}

describe('an edited pixel changes only its row', () => {
  for (const c of kCases) {
    test(caseName(c), async () => {
      const { page } = opened.session;
      await show(page, c);
      const edited = editedPng(c);
      const { bytes } = await importThrough(page, c, { name: 'edited.png', bytes: edited.bytes });
      // The same as tilconv's import of the same picture against the same original.
      const work = temporaryFolder();
      try {
        const picture = writeFile(work, 'edited.png', edited.bytes);
        const out = join(work, 'out');
        const expected = runImport(picture, join(opened.folder, c.file), tilconvOptions(c), out);
        assert.deepEqual(bytes, expected);
        // Drawn again, the new file differs from the original in the edited row alone.
        for (const spl of ['7.spl']) writeFile(work, spl, readFileSync(join(opened.folder, spl)));
        const made = writeFile(work, c.file, bytes);
        const before = tgaRows(tilconvBytes(join(opened.folder, c.file), 'tga', tilconvOptions(c)));
        const after = tgaRows(tilconvBytes(made, 'tga', tilconvOptions(c)));
        const changed = before.map((row, y) => (row.equals(after[y]) ? -1 : y)).filter((y) => y >= 0);
        assert.deepEqual(changed, [edited.y]);
      } finally {
        rmSync(work, { recursive: true, force: true });
      }
    });
  }

  test('a colour off the palette is reported with its position, as tilconv reports it, with the page\'s control for the remedy', async () => {
    const { page } = opened.session;
    const c = { file: 'landscape.til' };
    await show(page, c);
    const png = readPng(tilconvBytes(join(opened.folder, c.file), 'png'));
    // An RGB picture whose pixel (5, 7) has a colour no palette entry has.
    const rgb = new Uint8Array(png.width * png.height * 3);
    for (let i = 0; i < png.width * png.height; ++i) rgb.set(png.rgba.subarray(4 * i, 4 * i + 3), 3 * i);
    const taken = new Set(png.palette.map((e) => e.join()));
    let colour = [1, 2, 3];
    while (taken.has(colour.join())) colour = [colour[0] + 1, 2, 3];
    rgb.set(colour, 3 * (7 * png.width + 5));
    const bytes = fastPng.encode({ width: png.width, height: png.height, data: rgb, channels: 3, depth: 8 });
    await dropFiles(page, '#stage', [{ name: 'off.png', bytes }]);
    await page.waitForFunction(() => document.getElementById('viewer-message').classList.contains('bad'));
    const shown = await page.textContent('#viewer-message');
    const work = temporaryFolder();
    try {
      const picture = writeFile(work, 'off.png', bytes);
      const outcome = run(tilconvPath, ['-q', '-f', 'til', '--like', join(opened.folder, c.file), '-o', join(work, 'out'), picture], { allowFailure: true });
      assert.equal(outcome.status, 1);
      const reason = outcome.stderr.trim().slice(`tilconv: ${picture}: `.length);
      assert.match(reason, /5/);
      // tilconv's remedy is its option; the page's is its own control.
      assert.match(reason, / \(--nearest maps each to its nearest entry\)$/);
      assert.equal(shown, `off.png: ${reason.replace(' (--nearest maps each to its nearest entry)', ' (“nearest colour” under Import maps each to its nearest entry)')}`);
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  });
});

function runImport(picture, original, options, out) {
  run(tilconvPath, ['-q', '-f', 'til', '--like', original, ...options, '-o', out, picture]);
  return readFileSync(join(out, basename(picture).replace(/\.png$/, '.til')));
}
