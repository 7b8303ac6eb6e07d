// The module's decode of a .til file under Node, as a page or a script calls it (the bytes copied
// into module memory, the pixels copied out into arrays of its own).
//
//   node bench/wasm_decode.mjs MODULE FILE RUNS     prints the median nanoseconds of RUNS decodes
import { readFileSync } from 'node:fs';
import path from 'node:path';

const [modulePath, file, runsText] = process.argv.slice(2);
const { loadCodec } = await import(path.resolve(modulePath));
const til = await loadCodec();
const bytes = new Uint8Array(readFileSync(file));
const runs = Math.max(1, Number(runsText));
const took = [];
// The first run warms the module's memory (it grows to the picture's size) and the code.
for (let i = 0; i < runs + 1; i += 1) {
  const start = process.hrtime.bigint();
  const picture = til.decode(bytes);
  const end = process.hrtime.bigint();
  if (picture.rgba.length !== picture.width * picture.height * 4) throw new Error('no picture');
  if (i > 0) took.push(Number(end - start));
}
took.sort((a, b) => a - b);
console.log(took[took.length >> 1]);
