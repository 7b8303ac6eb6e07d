// Put before the emscripten output. Under Node the module is an ES module, where the CommonJS
// names emscripten's loader reads the .wasm with (require, __dirname) do not exist: they are made
// here. A browser or a worker never takes this path.
const runsInNode = typeof process === 'object' && typeof process.versions === 'object' &&
  typeof process.versions.node === 'string';
const require = runsInNode ?
  (await import('node:module')).createRequire(import.meta.url) : undefined;
const __dirname = runsInNode ?
  require('node:path').dirname(require('node:url').fileURLToPath(import.meta.url)) : '';
