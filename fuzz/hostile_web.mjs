// The web module under Node over a batch of hostile files, for fuzz/hostile_campaign.py.
//
//     node hostile_web.mjs MODULE_JS PALETTE GOOD_TIL FILE...
//
// Each FILE goes through decode, toTga and thumbnail (with the palette file's bytes, so sprites
// find their colours) and, as the original, through encode of a picture of the size its header
// announces (when that is at most 2^22 pixels). Every refusal must be an Error with a message in
// the module's words, never a trap's "Aborted()" or a RuntimeError, and the call after any
// refusal must work: GOOD_TIL is decoded again and must give the same pixels. A TGA that toTga
// gives must be whole. Prints one line "calls N" and, for each fault, a line "fault FILE: WHAT";
// exits 1 when there was any fault.
import fs from 'node:fs';

const [modulePath, palettePath, goodPath, ...files] = process.argv.slice(2);
const { loadCodec } = await import(modulePath);
const til = await loadCodec();
const palette = new Uint8Array(fs.readFileSync(palettePath));
const good = new Uint8Array(fs.readFileSync(goodPath));
const goodPixels = til.decode(good, { palette }).rgba;

let calls = 0;
let faults = 0;

function fault(file, what) {
  faults += 1;
  console.log(`fault ${file}: ${what}`);
}

// Runs one call; a refusal is checked for its kind and words, and the next call must work.
function attempt(file, name, call) {
  calls += 1;
  try {
    return call();
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    if (!(error instanceof Error) || error instanceof WebAssembly.RuntimeError ||
        /Aborted\(|RuntimeError|out of bounds|Cannot read properties/.test(message) ||
        !message.trim()) {
      fault(file, `${name} failed with ${error?.constructor?.name}: ${message.slice(0, 300)}`);
    }
    calls += 1;
    try {
      const again = til.decode(good, { palette }).rgba;
      if (again.length !== goodPixels.length || !again.every((v, i) => v === goodPixels[i])) {
        fault(file, `after ${name} failed, a good file decodes to other pixels`);
      }
    } catch (next) {
      fault(file, `after ${name} failed, a good file is refused: ${next?.message ?? next}`);
    }
    return undefined;
  }
}

function announcedSize(bytes) {
  if (bytes.length < 6) return null;
  return [bytes[2] | (bytes[3] << 8), bytes[4] | (bytes[5] << 8)];
}

for (const file of files) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  attempt(file, 'decode', () => til.decode(bytes, { palette }));
  const tga = attempt(file, 'toTga', () => til.toTga(bytes, { palette }));
  if (tga) {
    const width = tga[12] | (tga[13] << 8);
    const height = tga[14] | (tga[15] << 8);
    if (tga.length < 18 || tga.length !== 18 + 3 * width * height) {
      fault(file, `toTga gave ${tga.length} bytes for ${width} x ${height}`);
    }
  }
  attempt(file, 'thumbnail', () => til.thumbnail(bytes, { palette, size: 64 }));
  const size = announcedSize(bytes);
  if (size && size[0] * size[1] <= 1 << 22) {
    const [width, height] = size;
    const rgba = new Uint8Array(width * height * 4);
    attempt(file, 'encode like', () => til.encode(rgba, width, height,
      { like: bytes, palette, nearest: true }));
  }
}
console.log(`calls ${calls}`);
process.exit(faults ? 1 : 0);
