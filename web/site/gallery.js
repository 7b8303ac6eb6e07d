// The gallery: the opened .til files as tiles, filtered and sorted, laid out as a virtual list
// (only the rows in sight are in the document).
import { compareNaturalBytes } from './folder.js';
import { showProgress, thumbJob } from './opening.js';
import { $, pool, state } from './state.js';
import { openEntry } from './viewer.js';

// Kinds in the codec's order of their names, then the files not read yet, then the failed ones.
function sortKey(entry) {
  const order = pool.facts?.kindNames ?? [];
  return entry.status === 'done' ? order.indexOf(entry.kind) : order.length + (entry.status === 'failed' ? 1 : 0);
}

export function applyFilter() {
  const text = $('filter-name').value.trim().toLowerCase();
  const kind = $('filter-kind').value;
  const sort = $('sort').value;
  let shown = state.entries.filter(
    (entry) => (!text || entry.name.toLowerCase().includes(text)) && (!kind || entry.kind === kind),
  );
  const byName = (a, b) => compareNaturalBytes(a.key, b.key);
  if (sort === 'size') {
    const area = (entry) => (entry.status === 'done' ? entry.width * entry.height : Infinity);
    shown = shown.sort((a, b) => area(a) - area(b) || byName(a, b));
  } else if (sort === 'kind') {
    shown = shown.sort((a, b) => sortKey(a) - sortKey(b) || byName(a, b));
  }
  state.shown = shown;
}

// The gallery is laid out again at most every kRedrawMs while files are being read, so that the
// page spends its time on the files, not on painting each one's arrival.
const kRedrawMs = 150;
let galleryFrame = 0;
let galleryTimer = 0;
let resortWanted = false;
let lastRender = 0;
export function scheduleGallery({ resort = false } = {}) {
  resortWanted ||= resort;
  const reading = state.done < state.entries.length;
  if (galleryTimer && !reading) {
    // The last file is in: no more waiting.
    clearTimeout(galleryTimer);
    galleryTimer = 0;
  }
  if (galleryFrame || galleryTimer) return;
  const frame = () => {
    galleryTimer = 0;
    galleryFrame = requestAnimationFrame(() => {
      galleryFrame = 0;
      lastRender = performance.now();
      if (resortWanted) applyFilter();
      resortWanted = false;
      renderGallery();
      showProgress();
    });
  };
  // Until the tiles in sight all have their thumbnails, each arrival is drawn at the next frame.
  const firstScreen = inSight.length === 0 || inSight.some((entry) => entry.status === 'queued');
  const wait = reading && !firstScreen ? lastRender + kRedrawMs - performance.now() : 0;
  if (wait > 0) galleryTimer = setTimeout(frame, wait);
  else frame();
}

function tileMetrics() {
  const style = getComputedStyle(document.documentElement);
  const width = parseInt(style.getPropertyValue('--tile-w'), 10) + 8;
  const height = parseInt(style.getPropertyValue('--tile-h'), 10) + 8;
  const columns = Math.max(1, Math.floor(($('gallery').clientWidth - 8) / width));
  return { width, height, columns };
}

// The thumbnails kept: the latest kThumbsKept the workers made (their pixels as they gave them),
// never one of a tile in sight, so that the page's memory does not grow with the folder. A tile
// that comes into sight without its thumbnail has it made again by the workers, before the
// indexing's queue.
const kThumbsKept = 512;
const thumbs = new Map(); // entry -> thumb, the oldest first

export function keepThumb(entry, thumb) {
  thumbs.delete(entry);
  thumbs.set(entry, thumb);
  if (thumbs.size <= kThumbsKept) return;
  const seen = new Set(inSight);
  for (const old of thumbs.keys()) {
    if (thumbs.size <= kThumbsKept) break;
    if (!seen.has(old)) thumbs.delete(old);
  }
}

export function forgetThumbs() {
  thumbs.clear();
}

function remakeThumb(entry) {
  if (entry.remaking) return;
  entry.remaking = true;
  const generation = state.generation;
  pool.run(thumbJob(entry), { urgent: true }).then(
    (result) => {
      entry.remaking = false;
      if (generation !== state.generation || !result.thumb) return;
      keepThumb(entry, result.thumb);
      scheduleGallery();
    },
    () => {
      // The file read before and cannot now (it is gone or changed): its tile stays without one.
      entry.remaking = false;
      entry.hasThumb = false;
    },
  );
}

// `thumb` is the worker's {width, height, rgba}.
function drawThumb(canvas, thumb, entry) {
  canvas.width = thumb.width;
  canvas.height = thumb.height;
  canvas.getContext('2d').putImageData(new ImageData(thumb.rgba, thumb.width, thumb.height), 0, 0);
  // A small picture is shown enlarged by a whole factor, its pixels sharp.
  const factor = entry.width <= 128 && entry.height <= 128 ? Math.max(1, Math.floor(128 / Math.max(entry.width, entry.height))) : 1;
  canvas.style.width = `${thumb.width * factor}px`;
  canvas.style.height = `${thumb.height * factor}px`;
}

function makeTile(entry, index) {
  const tile = document.createElement('div');
  tile.className = `tile ${entry.status}`;
  tile.setAttribute('role', 'option');
  tile.tabIndex = -1;
  tile.dataset.path = entry.path;
  tile.dataset.index = index;
  const thumb = document.createElement('div');
  thumb.className = 'thumb';
  const kept = thumbs.get(entry);
  if (entry.status === 'done' && kept) {
    const canvas = document.createElement('canvas');
    drawThumb(canvas, kept, entry);
    thumb.append(canvas);
  } else if (entry.status === 'failed') {
    const error = document.createElement('div');
    error.className = 'error';
    error.textContent = entry.error;
    thumb.append(error);
  }
  const name = document.createElement('div');
  name.className = 'name';
  name.textContent = entry.name;
  name.title = entry.path;
  tile.append(thumb, name);
  // Files of several folders may share a name: each tile then says its folder.
  if (state.folders > 1) {
    const folder = document.createElement('div');
    folder.className = 'folder';
    folder.textContent = entry.folder ? `in ${entry.folder}` : 'in the top folder';
    tile.append(folder);
  }
  const facts = document.createElement('div');
  facts.className = 'facts';
  if (entry.status === 'done') facts.textContent = `${entry.width} x ${entry.height}, ${entry.kind}`;
  else if (entry.status === 'failed') facts.textContent = 'not readable';
  else facts.textContent = '…';
  tile.append(facts);
  return tile;
}

// The tile the keyboard is on: an index into the shown entries.
let keyboardAt = 0;
function focusIndex() {
  return Math.min(keyboardAt, Math.max(0, state.shown.length - 1));
}

// Moves the keyboard to the shown entry `index`: scrolls its row into sight, lays the gallery out
// at once and focuses its tile. False when there is no such entry.
export function focusTile(index) {
  if (index < 0 || index >= state.shown.length) return false;
  keyboardAt = index;
  const gallery = $('gallery');
  const { height, columns } = tileMetrics();
  const top = 8 + Math.floor(index / columns) * height;
  if (top < gallery.scrollTop) gallery.scrollTop = Math.max(0, top - 8);
  else if (top + height > gallery.scrollTop + gallery.clientHeight) gallery.scrollTop = top + height - gallery.clientHeight;
  renderGallery();
  const tile = state.shown[index].tile;
  if (!tile) return false;
  tile.focus({ preventScroll: true });
  return true;
}

// Arrow keys move by a tile or a row, Page Up and Page Down by a screen, Home and End to the ends.
function keyStep(key) {
  const { height, columns } = tileMetrics();
  const screen = columns * Math.max(1, Math.floor($('gallery').clientHeight / height));
  const at = focusIndex();
  const last = state.shown.length - 1;
  const steps = {
    ArrowRight: at + 1,
    ArrowLeft: at - 1,
    ArrowDown: at + columns,
    ArrowUp: at - columns,
    PageDown: at + screen,
    PageUp: at - screen,
    Home: 0,
    End: last,
  };
  if (!(key in steps)) return undefined;
  return Math.max(0, Math.min(last, steps[key]));
}

// Only the rows in sight (and one more either side) are in the document. A tile is made once
// for an entry in sight and kept while it stays in sight and its state does not change.
let inSight = [];
export function renderGallery() {
  const gallery = $('gallery');
  const space = $('gallery-space');
  const { width, height, columns } = tileMetrics();
  const rows = Math.ceil(state.shown.length / columns);
  space.style.height = `${rows * height + 8}px`;
  const first = Math.max(0, Math.floor(gallery.scrollTop / height) - 1);
  const last = Math.min(rows, Math.ceil((gallery.scrollTop + gallery.clientHeight) / height) + 1);
  const now = [];
  for (let index = first * columns; index < Math.min(state.shown.length, last * columns); ++index) {
    const entry = state.shown[index];
    const thumb = thumbs.get(entry);
    if (!entry.tile || entry.tileStatus !== entry.status || entry.tileThumb !== thumb) {
      entry.tile = makeTile(entry, index);
      entry.tileStatus = entry.status;
      entry.tileThumb = thumb;
    }
    if (entry.status === 'done' && entry.hasThumb && !thumb) remakeThumb(entry);
    const column = index % columns;
    const row = (index - column) / columns;
    entry.tile.style.left = `${8 + column * width}px`;
    entry.tile.style.top = `${8 + row * height}px`;
    entry.tile.dataset.index = index;
    // One tile is in the Tab order (the one the arrow keys are on), so Tab leaves the gallery.
    entry.tile.tabIndex = index === focusIndex() ? 0 : -1;
    // Its place in the whole list, not only among the tiles in the document.
    entry.tile.setAttribute('aria-posinset', index + 1);
    entry.tile.setAttribute('aria-setsize', state.shown.length);
    now.push(entry);
  }
  const kept = new Set(now);
  for (const entry of inSight) {
    if (!kept.has(entry)) {
      entry.tile = null;
      entry.tileThumb = undefined;
    }
  }
  const changed = now.length !== inSight.length || now.some((entry, i) => entry.tile !== space.children[i]);
  inSight = now;
  if (changed) space.replaceChildren(...now.map((entry) => entry.tile));
}

export function wireGallery() {
  for (const id of ['filter-name', 'filter-kind', 'sort']) {
    $(id).addEventListener('input', () => {
      applyFilter();
      keyboardAt = 0;
      $('gallery').scrollTop = 0;
      scheduleGallery();
    });
  }
  $('gallery').addEventListener('scroll', () => scheduleGallery(), { passive: true });
  window.addEventListener('resize', () => scheduleGallery());
  $('gallery').addEventListener('click', (event) => {
    const tile = event.target.closest('.tile');
    if (!tile) return;
    keyboardAt = Number(tile.dataset.index);
    openEntry(state.byPath.get(tile.dataset.path));
  });
  $('gallery').addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey || state.shown.length === 0) return;
    const tile = event.target.closest?.('.tile');
    if (tile && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      keyboardAt = Number(tile.dataset.index);
      openEntry(state.byPath.get(tile.dataset.path));
      return;
    }
    // From the gallery itself the first arrow goes to the tile the keyboard was on.
    const next = tile ? keyStep(event.key) : event.key.startsWith('Arrow') ? focusIndex() : keyStep(event.key);
    if (next === undefined) return;
    event.preventDefault();
    focusTile(next);
  });
}
