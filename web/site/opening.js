// Opening: files and folders picked or dropped become the opened set, each .til file read once
// by the workers for its tile; pictures dropped onto the shown picture go to the import instead.
import { readAddress } from './address.js';
import { compareNaturalBytes, droppedFiles, folderOf, isPaletteName, isPictureName, isTilName, nameOf, naturalKey, pickedFiles } from './folder.js';
import { applyFilter, scheduleGallery } from './gallery.js';
import { importPicture } from './import.js';
import { kindName } from './names.js';
import { $, paletteFilesOf, pool, setStatus, state } from './state.js';
import { openEntry, showGallery } from './viewer.js';

export function loadFiles(pairs) {
  const generation = ++state.generation;
  pool.dropQueued('another folder was opened');
  state.entries = [];
  state.byPath = new Map();
  state.palettes = new Map();
  state.done = 0;
  state.failed = 0;
  state.startedAt = performance.now();
  state.finishedAt = undefined;
  state.drawnAt = undefined;
  for (const [path, file] of pairs) {
    const name = nameOf(path);
    const folder = folderOf(path);
    if (isPaletteName(name)) {
      if (!state.palettes.has(folder)) state.palettes.set(folder, {});
      state.palettes.get(folder)[name] = file;
    }
    if (isTilName(name) && !state.byPath.has(path)) {
      // The path as bytes, once, for the natural name order.
      const entry = { path, name, folder, file, status: 'queued', key: naturalKey(path) };
      state.entries.push(entry);
      state.byPath.set(path, entry);
    }
  }
  state.entries.sort((a, b) => compareNaturalBytes(a.key, b.key));
  $('zip').disabled = state.entries.length === 0;
  document.body.dataset.indexing = state.entries.length ? 'running' : 'done';
  applyFilter();
  showProgress();
  for (const entry of state.entries) indexEntry(entry, generation);
  if (state.entries.length === 0) setStatus('No .til files among the opened files.');
  const wanted = readAddress();
  if (wanted.file && state.byPath.has(wanted.file)) {
    state.align = wanted.align;
    state.zoom = wanted.zoom;
    state.transparent = wanted.transparent;
    openEntry(state.byPath.get(wanted.file), { palette: wanted.palette });
  } else if (!$('viewer').hidden) showGallery();
}

function indexEntry(entry, generation) {
  pool
    .run({ op: 'thumb', file: entry.file, palettes: paletteFilesOf(entry.folder), align: state.align })
    .then(
      (result) => {
        if (generation !== state.generation) return;
        entry.status = 'done';
        entry.header = result.header;
        entry.width = result.width;
        entry.height = result.height;
        entry.kind = kindName(result.type, result.sub);
        entry.thumb = result.thumb;
      },
      (error) => {
        if (generation !== state.generation) return;
        entry.status = 'failed';
        entry.kind = 'failed';
        entry.error = error.message;
        state.failed += 1;
      },
    )
    .finally(() => {
      if (generation !== state.generation) return;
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
  $('pick-files').addEventListener('change', (event) => {
    loadFiles(pickedFiles(event.target.files));
    event.target.value = '';
  });
  $('pick-folder').addEventListener('change', (event) => {
    loadFiles(pickedFiles(event.target.files));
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
