// The page: a folder of .til files as a gallery, one of them in the viewer, the exports and the
// import. Every .til file is read by the codec module inside the decoding workers (pool.js); this
// thread only lays out tiles, draws what the workers give back and keeps the address bar.
import { Zip, ZipDeflate, ZipPassThrough } from './vendor/fflate.js';
import {
  compareNaturalBytes,
  droppedFiles,
  folderOf,
  inFolder,
  isPaletteName,
  isPictureName,
  isTilName,
  nameOf,
  naturalKey,
  pickedFiles,
  sortNatural,
  stepInFolder,
} from './folder.js';
import { WorkerPool } from './pool.js';

const $ = (id) => document.getElementById(id);

const kKindNames = { '1/1': 'paletted', '1/0': 'rgb565', '3/1': 'sprite', '3/0': 'sprite-spl' };
const kKindOrder = ['paletted', 'rgb565', 'sprite', 'sprite-spl'];
const kAligns = ['left', 'x', 'right'];
const kZoomSteps = [1 / 16, 1 / 8, 1 / 4, 1 / 2, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64];
const kRule = '+++++++++++++++++++++++++++++++++++++++++\n';
// The display half of the desktop's Info report, as it reads after a start whose set-up succeeded.
const kDisplayReport = `${kRule}DDraw7 Create->ok!\nBack buffers Create[900][900]->ok!\n${kRule}`;

export function kindName(type, sub) {
  return kKindNames[`${type}/${sub}`] ?? `type ${type}`;
}

const pool = new WorkerPool(new URL('./worker.js', import.meta.url), Math.max(2, Math.min(4, navigator.hardwareConcurrency || 2)));

const state = {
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

// ---- Files ----------------------------------------------------------------------------------

function paletteFilesOf(folder) {
  return state.palettes.get(folder) ?? {};
}

function paletteNamesOf(folder) {
  return sortNatural(Object.keys(paletteFilesOf(folder)));
}

function tilNamesOf(folder) {
  return sortNatural(state.entries.filter((entry) => entry.folder === folder).map((entry) => entry.name));
}

// The palette file a picture is drawn with: the one chosen, else the numbered one beside a
// sprite that needs it (exactly its name, in its folder).
function paletteFor(entry, chosen) {
  const files = paletteFilesOf(entry.folder);
  if (chosen && Object.hasOwn(files, chosen)) return files[chosen];
  const beside = entry.header?.paletteFile;
  return beside && Object.hasOwn(files, beside) ? files[beside] : undefined;
}

function loadFiles(pairs) {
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

// ---- Status and progress ----------------------------------------------------------------------

function setStatus(text) {
  $('status').textContent = text;
}

function showProgress() {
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

// ---- Gallery ----------------------------------------------------------------------------------

function sortKey(entry) {
  return entry.status === 'done' ? kKindOrder.indexOf(entry.kind) : kKindOrder.length + (entry.status === 'failed' ? 1 : 0);
}

function applyFilter() {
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
function scheduleGallery({ resort = false } = {}) {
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
      // Every tile read and the ones in sight drawn: the moment the bench measures.
      if (state.finishedAt !== undefined && state.drawnAt === undefined) state.drawnAt = performance.now();
    });
  };
  const wait = reading ? lastRender + kRedrawMs - performance.now() : 0;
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
  tile.tabIndex = 0;
  tile.dataset.path = entry.path;
  tile.dataset.index = index;
  const thumb = document.createElement('div');
  thumb.className = 'thumb';
  if (entry.status === 'done' && entry.thumb) {
    const canvas = document.createElement('canvas');
    drawThumb(canvas, entry.thumb, entry);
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
  const facts = document.createElement('div');
  facts.className = 'facts';
  if (entry.status === 'done') facts.textContent = `${entry.width} x ${entry.height}, ${entry.kind}`;
  else if (entry.status === 'failed') facts.textContent = 'not readable';
  else facts.textContent = '…';
  tile.append(thumb, name, facts);
  return tile;
}

// Only the rows in sight (and one more either side) are in the document. A tile is made once
// for an entry in sight and kept while it stays in sight and its state does not change.
let inSight = [];
function renderGallery() {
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
    if (!entry.tile || entry.tileStatus !== entry.status) {
      entry.tile = makeTile(entry, index);
      entry.tileStatus = entry.status;
    }
    const column = index % columns;
    const row = (index - column) / columns;
    entry.tile.style.left = `${8 + column * width}px`;
    entry.tile.style.top = `${8 + row * height}px`;
    entry.tile.dataset.index = index;
    now.push(entry);
  }
  const kept = new Set(now);
  for (const entry of inSight) if (!kept.has(entry)) entry.tile = null;
  const changed = now.length !== inSight.length || now.some((entry, i) => entry.tile !== space.children[i]);
  inSight = now;
  if (changed) space.replaceChildren(...now.map((entry) => entry.tile));
}

// ---- Viewer -----------------------------------------------------------------------------------

function showGallery() {
  $('viewer').hidden = true;
  $('gallery').hidden = false;
  state.current = null;
  state.picture = null;
  writeAddress();
  scheduleGallery();
  const tile = state.lastTile && document.querySelector(`.tile[data-path="${CSS.escape(state.lastTile)}"]`);
  (tile || $('gallery')).focus();
}

function message(text, bad = false) {
  const line = $('viewer-message');
  line.textContent = text;
  line.classList.toggle('bad', bad);
}

async function openEntry(entry, { palette = '' } = {}) {
  state.current = entry;
  state.lastTile = entry.path;
  state.palette = palette;
  $('gallery').hidden = true;
  $('viewer').hidden = false;
  $('viewer-name').textContent = entry.path;
  $('stage').focus();
  await redraw();
}

// Decodes the current entry again with the palette and alignment in force, and shows it.
async function redraw() {
  const entry = state.current;
  if (!entry) return;
  const ticket = ++state.opening;
  document.body.dataset.viewer = 'loading';
  writeAddress();
  showViewerControls();
  try {
    if (!entry.header) entry.header = await pool.run({ op: 'header', file: entry.file }, { urgent: true });
  } catch {
    // The decode below says what is wrong with the file.
  }
  showViewerControls();
  let picture = null;
  let failure = '';
  const palette = paletteFor(entry, state.palette);
  try {
    if (entry.header?.paletteFile && !palette) {
      // As on the desktop when the numbered palette file is missing, another one can be chosen.
      throw new Error(`cannot open its palette file ${entry.header.paletteFile}: no such file among the opened files; choose a palette`);
    }
    picture = await pool.run({ op: 'decode', file: entry.file, palette, align: state.align }, { urgent: true });
  } catch (error) {
    failure = error.message;
  }
  if (ticket !== state.opening || state.current !== entry) return;
  state.picture = picture;
  const canvas = $('picture');
  if (picture && picture.width > 0 && picture.height > 0) {
    canvas.width = picture.width;
    canvas.height = picture.height;
    canvas.getContext('2d').putImageData(new ImageData(picture.rgba, picture.width, picture.height), 0, 0);
    canvas.hidden = false;
  } else {
    canvas.width = 0;
    canvas.height = 0;
    canvas.hidden = true;
  }
  message(failure, Boolean(failure));
  $('save-tga').disabled = !picture;
  $('save-png').disabled = !picture;
  applyZoom();
  showPixelAt(lastPointer);
  document.body.dataset.viewer = failure ? 'failed' : 'shown';
}

function showViewerControls() {
  const entry = state.current;
  const sprite = entry?.header?.type === 3;
  for (const align of kAligns) $(`align-${align}`).classList.toggle('on', state.align === align);
  $('align-buttons').hidden = !sprite;
  const select = $('palette');
  const names = entry ? paletteNamesOf(entry.folder) : [];
  const own = entry?.header?.paletteFile ? `beside it (${entry.header.paletteFile})` : 'its own';
  select.replaceChildren(new Option(own, ''), ...names.map((name) => new Option(name, name)));
  select.value = names.includes(state.palette) ? state.palette : '';
  select.disabled = !sprite;
  $('png-transparent').checked = state.transparent;
  $('png-transparent').disabled = !sprite;
}

function currentScale() {
  const picture = state.picture;
  if (!picture || !picture.width || !picture.height) return 1;
  if (state.zoom !== 'fit') return state.zoom;
  const stage = $('stage');
  return Math.min(stage.clientWidth / picture.width, stage.clientHeight / picture.height);
}

function applyZoom() {
  const picture = state.picture;
  const canvas = $('picture');
  const scale = currentScale();
  if (picture && picture.width && picture.height) {
    canvas.style.width = `${picture.width * scale}px`;
    canvas.style.height = `${picture.height * scale}px`;
    // Centred while it is smaller than the stage.
    const stage = $('stage');
    canvas.style.marginTop = `${Math.max(0, (stage.clientHeight - picture.height * scale) / 2)}px`;
  }
  $('zoom-text').textContent = state.zoom === 'fit' ? `fit (${Math.round(scale * 100)} %)` : `${Math.round(scale * 100)} %`;
}

function zoomStep(direction) {
  const scale = currentScale();
  const next =
    direction > 0 ? kZoomSteps.find((step) => step > scale + 1e-9) : [...kZoomSteps].reverse().find((step) => step < scale - 1e-9);
  if (next === undefined) return;
  const stage = $('stage');
  // Keep the middle of the view where it was.
  const middleX = (stage.scrollLeft + stage.clientWidth / 2) / scale;
  const middleY = (stage.scrollTop + stage.clientHeight / 2) / scale;
  state.zoom = next;
  applyZoom();
  stage.scrollLeft = middleX * next - stage.clientWidth / 2;
  stage.scrollTop = middleY * next - stage.clientHeight / 2;
  writeAddress();
}

function setZoom(zoom) {
  state.zoom = zoom;
  applyZoom();
  writeAddress();
}

function setAlign(align) {
  state.align = align;
  redraw();
}

function setPalette(name) {
  state.palette = name;
  redraw();
}

// "]" and "[": the next or previous palette file of the folder; with none chosen, the first or
// the last. Only sprites take another palette.
function stepPalette(forward) {
  const entry = state.current;
  if (!entry || entry.header?.type !== 3) return;
  const names = paletteNamesOf(entry.folder);
  const shown = state.palette || (entry.header.paletteFile && names.includes(entry.header.paletteFile) ? entry.header.paletteFile : '');
  const step = shown ? (forward ? 'next' : 'previous') : forward ? 'first' : 'last';
  const next = stepInFolder(names, shown, step);
  if (next !== null) setPalette(next);
}

function stepFile(step) {
  const entry = state.current;
  if (!entry) return;
  const next = stepInFolder(tilNamesOf(entry.folder), entry.name, step);
  if (next !== null) openEntry(state.byPath.get(inFolder(entry.folder, next)));
}

// The pixel under the pointer, in the words of the desktop viewer's tooltip.
export function describePixel(picture, x, y) {
  if (!picture || x < 0 || y < 0 || x >= picture.width || y >= picture.height) return '';
  const cell = y * picture.width + x;
  const [r, g, b, a] = picture.rgba.subarray(4 * cell, 4 * cell + 4);
  const where = `x ${x}, y ${y}: `;
  const colour = `(r ${r}, g ${g}, b ${b})`;
  if (picture.indices) {
    if (picture.type === 3 && a === 0) return `${where}not covered`;
    return `${where}index ${picture.indices[cell]} ${colour}`;
  }
  // The stored 16-bit value: its colour keeps the value's five, six and five bits at the top
  // of red, green and blue.
  const value = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  return `${where}value 0x${value.toString(16).toUpperCase().padStart(4, '0')} ${colour}`;
}

let lastPointer = null;
function showPixelAt(pointer) {
  const picture = state.picture;
  const canvas = $('picture');
  let text = '';
  if (pointer && picture && picture.width && picture.height) {
    const rect = canvas.getBoundingClientRect();
    const x = Math.floor(((pointer.x - rect.left) / rect.width) * picture.width);
    const y = Math.floor(((pointer.y - rect.top) / rect.height) * picture.height);
    text = describePixel(picture, x, y);
  }
  $('pixel').textContent = text;
  canvas.title = text;
}

function infoReport() {
  const entry = state.current;
  if (!entry) return '';
  const size = Math.min(entry.file.size, 2147483647);
  let report = `${kDisplayReport}Til file: ${entry.name}\nSize: ${size} bytes\n`;
  const header = entry.header;
  if (header) {
    report += `${kRule}type:${header.type} sub:${header.sub}\nimgX:${header.width} imgY:${header.height}\n\n${kRule}`;
  }
  return report;
}

// ---- Address bar --------------------------------------------------------------------------------

function readAddress() {
  const params = new URLSearchParams(location.hash.slice(1));
  const zoom = params.get('zoom');
  return {
    file: params.get('file') ?? '',
    align: kAligns.includes(params.get('align')) ? params.get('align') : 'x',
    palette: params.get('palette') ?? '',
    zoom: zoom && zoom !== 'fit' && Number(zoom) > 0 ? Number(zoom) : 'fit',
    transparent: params.get('transparent') === '1',
  };
}

function writeAddress() {
  const params = new URLSearchParams();
  if (state.current) {
    params.set('file', state.current.path);
    params.set('align', state.align);
    if (state.palette) params.set('palette', state.palette);
    params.set('zoom', String(state.zoom));
    if (state.transparent) params.set('transparent', '1');
  }
  const hash = params.toString();
  history.replaceState(null, '', hash ? `#${hash}` : location.pathname + location.search);
}

// ---- Export and import ----------------------------------------------------------------------

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The input's name with its last extension replaced, as tilconv names its outputs.
function outputName(name, extension) {
  const dot = name.lastIndexOf('.');
  return `${dot > 0 ? name.slice(0, dot) : name}.${extension}`;
}

function exportJob(entry, format) {
  const job = { op: format, file: entry.file, palette: paletteFor(entry, entry === state.current ? state.palette : ''), align: state.align };
  if (format === 'png') job.transparent = state.transparent;
  return job;
}

async function saveCurrent(format) {
  const entry = state.current;
  if (!entry) return;
  try {
    const bytes = await pool.run(exportJob(entry, format), { urgent: true });
    download(bytes, outputName(entry.name, format), format === 'png' ? 'image/png' : 'image/x-tga');
    message(`Saved ${outputName(entry.name, format)}`);
  } catch (error) {
    message(error.message, true);
  }
}

async function saveFolderZip() {
  const format = $('zip-format').value;
  const entries = [...state.entries];
  if (entries.length === 0) return;
  const button = $('zip');
  button.disabled = true;
  const parts = [];
  let zipError = null;
  const zip = new Zip((error, chunk) => {
    if (error) zipError = error;
    else parts.push(chunk);
  });
  const bar = $('progress');
  bar.hidden = false;
  bar.max = entries.length;
  const failures = [];
  let done = 0;
  // A few files in flight at once keep every worker busy; they are added in folder order.
  const jobs = entries.map((entry) => ({ entry, result: null }));
  const ahead = 8;
  const start = (i) => {
    if (i < jobs.length) jobs[i].result = pool.run(exportJob(jobs[i].entry, format), { urgent: true }).then((bytes) => ({ bytes }), (error) => ({ error }));
  };
  for (let i = 0; i < ahead; ++i) start(i);
  for (let i = 0; i < jobs.length; ++i) {
    const { entry } = jobs[i];
    const outcome = await jobs[i].result;
    jobs[i].result = null;
    start(i + ahead);
    if (outcome.error) failures.push(`${entry.path}: ${outcome.error.message}`);
    else {
      const file = format === 'png' ? new ZipPassThrough(outputName(entry.path, format)) : new ZipDeflate(outputName(entry.path, format), { level: 6 });
      zip.add(file);
      file.push(outcome.bytes, true);
    }
    done += 1;
    bar.value = done;
    setStatus(`Packing ${done} of ${entries.length} files…`);
  }
  zip.end();
  bar.hidden = true;
  button.disabled = false;
  if (zipError) {
    setStatus(`The ZIP could not be made: ${zipError.message}`);
    return;
  }
  const top = entries[0].path.includes('/') ? entries[0].path.split('/')[0] : 'til-files';
  download(new Blob(parts, { type: 'application/zip' }), `${top}-${format}.zip`, 'application/zip');
  setStatus(
    `${entries.length - failures.length} files packed as ${format.toUpperCase()}` +
      (failures.length ? `; not packed: ${failures.join('; ')}` : ''),
  );
}

async function importPicture(file) {
  const entry = state.current;
  if (!entry) return;
  message(`Making ${entry.name} from ${file.name}…`);
  const threshold = $('alpha-threshold').value.trim();
  try {
    const bytes = await pool.run(
      {
        op: 'import',
        picture: file,
        like: entry.file,
        palette: paletteFor(entry, state.palette),
        align: state.align,
        nearest: $('import-colours').value === 'nearest',
        alphaThreshold: threshold === '' ? undefined : Number(threshold),
      },
      { urgent: true },
    );
    download(bytes, entry.name, 'application/octet-stream');
    message(`${file.name} became ${entry.name} (${bytes.length} bytes), offered as a download`);
  } catch (error) {
    message(`${file.name}: ${error.message}`, true);
  }
}

// ---- Wiring -------------------------------------------------------------------------------------

function wire() {
  $('pick-files').addEventListener('change', (event) => {
    loadFiles(pickedFiles(event.target.files));
    event.target.value = '';
  });
  $('pick-folder').addEventListener('change', (event) => {
    loadFiles(pickedFiles(event.target.files));
    event.target.value = '';
  });
  for (const id of ['filter-name', 'filter-kind', 'sort']) {
    $(id).addEventListener('input', () => {
      applyFilter();
      $('gallery').scrollTop = 0;
      scheduleGallery();
    });
  }
  $('gallery').addEventListener('scroll', () => scheduleGallery(), { passive: true });
  window.addEventListener('resize', () => {
    scheduleGallery();
    applyZoom();
  });
  $('gallery').addEventListener('click', (event) => {
    const tile = event.target.closest('.tile');
    if (tile) openEntry(state.byPath.get(tile.dataset.path));
  });
  $('gallery').addEventListener('keydown', (event) => {
    const tile = event.target.closest?.('.tile');
    if (tile && event.key === 'Enter') openEntry(state.byPath.get(tile.dataset.path));
  });
  $('zip').addEventListener('click', saveFolderZip);

  $('back').addEventListener('click', showGallery);
  $('fit').addEventListener('click', () => setZoom('fit'));
  $('one').addEventListener('click', () => setZoom(1));
  $('zoom-in').addEventListener('click', () => zoomStep(1));
  $('zoom-out').addEventListener('click', () => zoomStep(-1));
  for (const align of kAligns) $(`align-${align}`).addEventListener('click', () => setAlign(align));
  $('palette').addEventListener('change', (event) => setPalette(event.target.value));
  $('info').addEventListener('click', () => {
    $('info-text').textContent = infoReport();
    $('info-dialog').showModal();
  });
  $('save-tga').addEventListener('click', () => saveCurrent('tga'));
  $('save-png').addEventListener('click', () => saveCurrent('png'));
  $('png-transparent').addEventListener('change', (event) => {
    state.transparent = event.target.checked;
    writeAddress();
  });

  const stage = $('stage');
  stage.addEventListener('pointermove', (event) => {
    lastPointer = { x: event.clientX, y: event.clientY };
    showPixelAt(lastPointer);
  });
  stage.addEventListener('pointerleave', () => {
    lastPointer = null;
    showPixelAt(null);
  });
  // Pan by dragging.
  let drag = null;
  stage.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    drag = { x: event.clientX, y: event.clientY, left: stage.scrollLeft, top: stage.scrollTop };
    stage.setPointerCapture(event.pointerId);
    stage.classList.add('dragging');
  });
  stage.addEventListener('pointermove', (event) => {
    if (!drag) return;
    stage.scrollLeft = drag.left - (event.clientX - drag.x);
    stage.scrollTop = drag.top - (event.clientY - drag.y);
  });
  const endDrag = () => {
    drag = null;
    stage.classList.remove('dragging');
  };
  stage.addEventListener('pointerup', endDrag);
  stage.addEventListener('pointercancel', endDrag);

  document.addEventListener('keydown', (event) => {
    if ($('viewer').hidden || $('info-dialog').open) return;
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const actions = {
      PageDown: () => stepFile('next'),
      PageUp: () => stepFile('previous'),
      Home: () => stepFile('first'),
      End: () => stepFile('last'),
      ']': () => stepPalette(true),
      '[': () => stepPalette(false),
      '<': () => state.current?.header?.type === 3 && setAlign('left'),
      x: () => state.current?.header?.type === 3 && setAlign('x'),
      '>': () => state.current?.header?.type === 3 && setAlign('right'),
      '+': () => zoomStep(1),
      '=': () => zoomStep(1),
      '-': () => zoomStep(-1),
      0: () => setZoom('fit'),
      1: () => setZoom(1),
      i: () => $('info').click(),
      Escape: showGallery,
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  });

  // Drops: pictures onto the shown picture are imported; anything else opens as the folder.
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

  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn('offline use is not available:', error.message));
  }
}

wire();
{
  // A shared or reloaded address names a file: it is shown once its folder is opened again.
  const wanted = readAddress();
  if (wanted.file) setStatus(`Open the folder of ${wanted.file} again to come back to it. Nothing is uploaded: the files are read in this page.`);
}
// For the tests and the bench: the page's state, read only.
window.quorvexPage = { state, pool, describePixel, infoReport };
