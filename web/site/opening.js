// Opening: files and folders picked or dropped become the opened set, each .til file read once
// by the workers for its tile; pictures dropped onto the shown picture go to the import instead.
import { readAddress } from './address.js';
import { compareNaturalBytes, droppedFiles, folderOf, isPaletteName, isPictureName, isTilName, nameOf, naturalKey, pickedFiles } from './folder.js';
import { applyFilter, forgetThumbs, keepThumb, scheduleGallery } from './gallery.js';
import { importPicture } from './import.js';
import { $, paletteFilesOf, pool, setStatus, state } from './state.js';
import { openEntry, redraw, showGallery } from './viewer.js';

// The .til files and palette files among [path, File] pairs: {tils: [[path, File]], palettes: [[path, File]]}.
function sorted(pairs) {
  const tils = [];
  const palettes = [];
  for (const [path, file] of pairs) {
    const name = nameOf(path);
    if (isPaletteName(name)) palettes.push([path, file]);
    if (isTilName(name)) tils.push([path, file]);
  }
  return { tils, palettes };
}

function addPalette(path, file) {
  const folder = folderOf(path);
  if (!state.palettes.has(folder)) state.palettes.set(folder, {});
  state.palettes.get(folder)[nameOf(path)] = file;
}

function addTil(path, file) {
  const entry = { path, name: nameOf(path), folder: folderOf(path), file, status: 'queued', key: naturalKey(path), ticket: 0 };
  state.entries.push(entry);
  state.byPath.set(path, entry);
  return entry;
}

function countFolders() {
  state.folders = new Set(state.entries.map((entry) => entry.folder)).size;
}

// Opening replaces the opened set, but only with one that holds a .til file: otherwise what is
// open stays open, and the status says so.
export function loadFiles(pairs) {
  const { tils, palettes } = sorted(pairs);
  if (tils.length === 0) {
    setStatus(
      state.entries.length
        ? 'No .til files among the opened files. What was open stays open; “Add files…” adds palette files to it.'
        : 'No .til files among the opened files.',
    );
    return;
  }
  const generation = ++state.generation;
  pool.dropQueued('another folder was opened');
  state.entries = [];
  state.byPath = new Map();
  state.palettes = new Map();
  state.done = 0;
  state.failed = 0;
  state.finishedAt = undefined;
  forgetThumbs();
  $('zip-failures').hidden = true;
  for (const [path, file] of palettes) addPalette(path, file);
  for (const [path, file] of tils) if (!state.byPath.has(path)) addTil(path, file);
  state.entries.sort((a, b) => compareNaturalBytes(a.key, b.key));
  countFolders();
  $('zip').disabled = false;
  document.body.dataset.indexing = 'running';
  applyFilter();
  showProgress();
  scheduleGallery();
  for (const entry of state.entries) indexEntry(entry, generation);
  const wanted = readAddress();
  if (wanted.file && state.byPath.has(wanted.file)) {
    state.align = wanted.align;
    state.zoom = wanted.zoom;
    state.transparent = wanted.transparent;
    openEntry(state.byPath.get(wanted.file), { palette: wanted.palette });
  } else if (!$('viewer').hidden) showGallery();
}

// Adds files to the opened set: new .til files become tiles (a file of a path already open takes
// its place), and a palette file added to a folder serves the sprites there that asked for it,
// which are read again, as is the picture in the viewer.
export function addFiles(pairs) {
  const { tils, palettes } = sorted(pairs);
  if (state.entries.length === 0) {
    loadFiles(pairs);
    return;
  }
  if (tils.length === 0 && palettes.length === 0) {
    setStatus('No .til or palette files among the added files.');
    return;
  }
  const added = new Map(); // folder -> names of the palette files added there
  for (const [path, file] of palettes) {
    addPalette(path, file);
    const folder = folderOf(path);
    if (!added.has(folder)) added.set(folder, new Set());
    added.get(folder).add(nameOf(path));
  }
  const again = new Set();
  for (const [path, file] of tils) {
    const entry = state.byPath.get(path);
    if (entry) {
      entry.file = file;
      entry.header = undefined;
      again.add(entry);
    } else again.add(addTil(path, file));
  }
  for (const entry of state.entries) {
    const names = added.get(entry.folder);
    if (names && (entry.status === 'failed' || names.has(entry.header?.paletteFile))) again.add(entry);
  }
  state.entries.sort((a, b) => compareNaturalBytes(a.key, b.key));
  countFolders();
  // The folder line of every tile follows the number of folders.
  for (const entry of state.entries) entry.tileStatus = undefined;
  if (again.size) {
    state.finishedAt = undefined;
    document.body.dataset.indexing = 'running';
  }
  for (const entry of again) {
    if (entry.status !== 'queued') {
      state.done -= 1;
      if (entry.status === 'failed') state.failed -= 1;
    }
    entry.status = 'queued';
    entry.error = undefined;
    indexEntry(entry, state.generation);
  }
  applyFilter();
  showProgress();
  scheduleGallery();
  const current = state.current;
  if (current && (again.has(current) || added.has(current.folder))) redraw();
}

export function thumbJob(entry) {
  return { op: 'thumb', file: entry.file, palettes: paletteFilesOf(entry.folder), align: entry.thumbAlign };
}

function indexEntry(entry, generation) {
  entry.thumbAlign = state.align;
  const ticket = ++entry.ticket;
  const current = () => generation === state.generation && ticket === entry.ticket;
  pool
    .run(thumbJob(entry))
    .then(
      (result) => {
        if (!current()) return;
        entry.status = 'done';
        entry.header = result.header;
        entry.width = result.width;
        entry.height = result.height;
        entry.kind = result.kind;
        entry.hasThumb = Boolean(result.thumb);
        if (result.thumb) keepThumb(entry, result.thumb);
      },
      (error) => {
        if (!current()) return;
        entry.status = 'failed';
        entry.kind = 'failed';
        entry.error = error.message;
        state.failed += 1;
      },
    )
    .finally(() => {
      if (!current()) return;
      state.done += 1;
      if (state.done === state.entries.length) showProgress();
      scheduleGallery({ resort: $('sort').value !== 'name' || $('filter-kind').value !== '' });
    });
}

export function showProgress() {
  const total = state.entries.length;
  const bar = $('progress');
  if (state.done < total) {
    bar.hidden = false;
    bar.max = total;
    bar.value = state.done;
    setStatus(`Reading ${state.done} of ${total} files…`);
  } else {
    bar.hidden = true;
    if (total) {
      setStatus(`${total} .til file${total === 1 ? '' : 's'}${state.failed ? `, ${state.failed} not readable` : ''}`);
      if (state.finishedAt === undefined) {
        state.finishedAt = performance.now();
        scheduleGallery({ resort: true });
      }
      document.body.dataset.indexing = 'done';
    }
  }
}

export function wireOpening() {
  // Each button opens its file chooser: real controls that Tab reaches and Enter or Space press.
  for (const button of document.querySelectorAll('button[data-picks]')) {
    button.addEventListener('click', () => $(button.dataset.picks).click());
  }
  $('pick-files').addEventListener('change', (event) => {
    loadFiles(pickedFiles(event.target.files));
    event.target.value = '';
  });
  $('pick-folder').addEventListener('change', (event) => {
    loadFiles(pickedFiles(event.target.files));
    event.target.value = '';
  });
  $('pick-add').addEventListener('change', (event) => {
    addFiles(pickedFiles(event.target.files));
    event.target.value = '';
  });

  // Drops: pictures onto the shown picture are imported; anything else opens as the folder.
  const stage = $('stage');
  let depth = 0;
  const hint = $('drop-hint');
  document.addEventListener('dragenter', (event) => {
    if (!event.dataTransfer?.types.includes('Files')) return;
    depth += 1;
    hint.hidden = !$('viewer').hidden;
    stage.classList.toggle('drop', !$('viewer').hidden);
  });
  document.addEventListener('dragleave', () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) {
      hint.hidden = true;
      stage.classList.remove('drop');
    }
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    depth = 0;
    hint.hidden = true;
    stage.classList.remove('drop');
    const onStage = !$('viewer').hidden && event.target.closest?.('#stage');
    const files = await droppedFiles(event.dataTransfer);
    if (files.length === 0) return;
    if (onStage && files.every(([path]) => isPictureName(path))) {
      importPicture(files[0][1]);
      return;
    }
    loadFiles(files);
  });
}
