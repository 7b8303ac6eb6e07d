// What the page's modules share: the opened set, the viewer's choices and the decoding workers.
// Every .til file is read by the codec module inside the workers (pool.js); the page's thread only
// lays out tiles, draws what the workers give back and keeps the address bar.
import { sortNatural } from './folder.js';
import { WorkerPool } from './pool.js';

export const $ = (id) => document.getElementById(id);

export const pool = new WorkerPool(new URL('./worker.js', import.meta.url), Math.max(2, Math.min(4, navigator.hardwareConcurrency || 2)));

export const state = {
  generation: 0, // a new folder starts a new generation; answers for an older one are dropped
  entries: [], // one per .til file: {path, name, folder, file, status, ...}
  byPath: new Map(),
  palettes: new Map(), // folder -> {name: File}
  shown: [], // the entries the filter lets through, in the chosen order
  done: 0,
  failed: 0,
  // The viewer.
  current: null,
  picture: null, // the module's decode of the current entry
  align: 'x',
  palette: '', // the chosen palette file's name in the current folder; '' for the file's own
  zoom: 'fit', // 'fit' or a scale
  transparent: false,
  opening: 0,
};

export function paletteFilesOf(folder) {
  return state.palettes.get(folder) ?? {};
}

export function paletteNamesOf(folder) {
  return sortNatural(Object.keys(paletteFilesOf(folder)));
}

export function tilNamesOf(folder) {
  return sortNatural(state.entries.filter((entry) => entry.folder === folder).map((entry) => entry.name));
}

// The palette file a picture is drawn with: the one chosen, else the numbered one beside a
// sprite that needs it (exactly its name, in its folder).
export function paletteFor(entry, chosen) {
  const files = paletteFilesOf(entry.folder);
  if (chosen && Object.hasOwn(files, chosen)) return files[chosen];
  const beside = entry.header?.paletteFile;
  return beside && Object.hasOwn(files, beside) ? files[beside] : undefined;
}

export function setStatus(text) {
  $('status').textContent = text;
}
