// The module's decode of a .til file under Node, as a page or a script calls it: the bytes copied
// into module memory, then either the pixels read where they lie in module memory (decodeView, as
// a page draws them), copied out into arrays of the caller's own (decode), or written as the TGA
// file tilconv writes (toTga).
//
//   node bench/wasm_decode.mjs MODULE FILE RUNS
// prints three lines: the median nanoseconds of RUNS decodeView calls, of RUNS decode calls and
// of RUNS toTga calls, each after a first call that is not counted.
import { readFileSync } from 'node:fs';
import path from 'node:path';

const [modulePath, file, runsText] = process.argv.slice(2);
const { loadCodec } = await import(path.resolve(modulePath));
const til = await loadCodec();
const bytes = new Uint8Array(readFileSync(file));
const runs = Math.max(1, Number(runsText));
const { width, height } = til.header(bytes);

function median(call, length) {
  const took = [];
  // The first run warms the module's memory (it grows to the picture's size) and the code.
  for (let i = 0; i < runs + 1; i += 1) {
    const start = process.hrtime.bigint();
    const made = call();
    const end = process.hrtime.bigint();
    if (made !== length) throw new Error(`${made} bytes made, ${length} expected`);
    if (i > 0) took.push(Number(end - start));
  }
  took.sort((a, b) => a - b);
  return took[took.length >> 1];
}

console.log(median(() => til.decodeView(bytes, {}, (picture) => picture.rgba.length), width * height * 4));
console.log(median(() => til.decode(bytes).rgba.length, width * height * 4));
console.log(median(() => til.toTga(bytes).length, 18 + width * height * 3));
