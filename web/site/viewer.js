// The viewer: one file of the opened set, drawn by the workers with the palette, alignment and
// zoom chosen, the pixel under the pointer described, and the Info report.
import { writeAddress } from './address.js';
import { inFolder, stepInFolder } from './folder.js';
import { focusTile, scheduleGallery } from './gallery.js';
import { importPicture } from './import.js';
import { describePixel, infoReportText, kAligns } from './names.js';
import { $, paletteFor, paletteNamesOf, pool, state, tilNamesOf } from './state.js';

const kZoomSteps = [1 / 16, 1 / 8, 1 / 4, 1 / 2, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64];

// A scale the viewer shows: from the smallest to the largest zoom step.
export function clampZoom(scale) {
  return Math.min(kZoomSteps[kZoomSteps.length - 1], Math.max(kZoomSteps[0], scale));
}

function setView(view) {
  document.body.dataset.view = view;
}

export function showGallery() {
  $('viewer').hidden = true;
  $('gallery').hidden = false;
  setView('gallery');
  state.current = null;
  state.picture = null;
  writeAddress();
  scheduleGallery();
  // Back on the tile that was opened, scrolled into sight.
  const index = state.lastTile ? state.shown.findIndex((entry) => entry.path === state.lastTile) : -1;
  if (index < 0 || !focusTile(index)) $('gallery').focus();
}

export function message(text, bad = false) {
  const line = $('viewer-message');
  line.textContent = text;
  line.classList.toggle('bad', bad);
}

export async function openEntry(entry, { palette = '' } = {}) {
  // A tile of a set that is no longer open opens nothing.
  if (!entry || state.byPath.get(entry.path) !== entry) return;
  state.current = entry;
  state.lastTile = entry.path;
  state.palette = palette;
  $('gallery').hidden = true;
  $('viewer').hidden = false;
  setView('viewer');
  $('viewer-name').textContent = entry.path;
  $('stage').focus();
  await redraw();
}

// Decodes the current entry again with the palette and alignment in force, and shows it.
export async function redraw() {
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
      throw new Error(`cannot open its palette file ${entry.header.paletteFile}: no such file among the opened files; choose a palette, or add the file with “Add files…”`);
    }
    picture = await pool.run({ op: 'decode', file: entry.file, palette, align: state.align }, { urgent: true });
  } catch (error) {
    failure = error.message;
  }
  if (ticket !== state.opening || state.current !== entry) return;
  state.picture = picture;
  const canvas = $('picture');
  // The worker made the picture's bitmap: the canvas takes it over without a copy.
  const shown = canvas.getContext('bitmaprenderer');
  if (picture && picture.width > 0 && picture.height > 0 && picture.bitmap) {
    // The bitmap has the picture's size, or fewer pixels for a very large one; the canvas is
    // laid out at the picture's size either way (applyZoom).
    canvas.width = picture.bitmap.width;
    canvas.height = picture.bitmap.height;
    shown.transferFromImageBitmap(picture.bitmap);
    delete picture.bitmap;
    canvas.hidden = false;
    canvas.setAttribute('aria-label', `${entry.path}, ${picture.width} x ${picture.height}`);
  } else {
    shown.transferFromImageBitmap(null);
    canvas.width = 0;
    canvas.height = 0;
    canvas.hidden = true;
  }
  // A palette file too short for its 256 entries is read as far as it goes: the picture shows,
  // and the file is named.
  const paletteFileBytes = pool.facts?.caps.paletteFileBytes;
  if (picture && palette && palette.size < paletteFileBytes) {
    message(`${palette.name} is ${palette.size} bytes, not the ${paletteFileBytes} bytes of a palette file: the colours it lacks show as black`, true);
  } else message(failure, Boolean(failure));
  $('save-tga').disabled = !picture;
  $('save-png').disabled = !picture;
  applyZoom();
  showPixelAt(lastPointer);
  document.body.dataset.viewer = failure ? 'failed' : 'shown';
}

function showViewerControls() {
  const entry = state.current;
  const sprite = entry?.header?.type === 3;
  for (const align of kAligns) {
    $(`align-${align}`).classList.toggle('on', state.align === align);
    $(`align-${align}`).setAttribute('aria-pressed', String(state.align === align));
  }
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

export function applyZoom() {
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

export function zoomStep(direction) {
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

export function setZoom(zoom) {
  state.zoom = zoom === 'fit' ? zoom : clampZoom(zoom);
  applyZoom();
  writeAddress();
}

export function setAlign(align) {
  state.align = align;
  redraw();
}

function setPalette(name) {
  state.palette = name;
  redraw();
}

// "]" and "[": the next or previous palette file of the folder; with none chosen, the first or
// the last. Only sprites take another palette.
export function stepPalette(forward) {
  const entry = state.current;
  if (!entry || entry.header?.type !== 3) return;
  const names = paletteNamesOf(entry.folder);
  const shown = state.palette || (entry.header.paletteFile && names.includes(entry.header.paletteFile) ? entry.header.paletteFile : '');
  const step = shown ? (forward ? 'next' : 'previous') : forward ? 'first' : 'last';
  const next = stepInFolder(names, shown, step);
  if (next !== null) setPalette(next);
}

export function stepFile(step) {
  const entry = state.current;
  if (!entry) return;
  const next = stepInFolder(tilNamesOf(entry.folder), entry.name, step);
  if (next !== null) openEntry(state.byPath.get(inFolder(entry.folder, next)));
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
  return entry ? infoReportText(entry.name, entry.file.size, entry.header) : '';
}

export function wireViewer() {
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
  $('info-dialog').addEventListener('close', () => $('stage').focus());
  $('import').addEventListener('click', () => $('pick-import').click());
  $('pick-import').addEventListener('change', (event) => {
    const [file] = event.target.files;
    event.target.value = '';
    if (file) importPicture(file);
    $('stage').focus();
  });
  // On a small screen the viewer's less used controls fold away behind one button.
  $('more').addEventListener('click', () => {
    const open = $('more').getAttribute('aria-expanded') !== 'true';
    $('more').setAttribute('aria-expanded', String(open));
    $('viewer-tools').classList.toggle('open', open);
  });
  // A select or a box changed with the pointer gives the keys back to the picture, so that the
  // viewer's keys work again at once; with the keyboard the focus stays where the user put it.
  let byPointer = false;
  $('viewer-bar').addEventListener('pointerdown', () => {
    byPointer = true;
  });
  $('viewer-bar').addEventListener('keydown', () => {
    byPointer = false;
  });
  $('viewer-bar').addEventListener('change', (event) => {
    if (byPointer && (event.target instanceof HTMLSelectElement || event.target.type === 'checkbox')) $('stage').focus();
  });
  window.addEventListener('resize', () => applyZoom());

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
    if (!drag || pinch) return;
    stage.scrollLeft = drag.left - (event.clientX - drag.x);
    stage.scrollTop = drag.top - (event.clientY - drag.y);
  });
  // Two fingers pinch: the scale follows their distance, the point between them stays put.
  const touches = new Map();
  let pinch = null;
  const between = () => {
    const [a, b] = [...touches.values()];
    return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2, distance: Math.hypot(a.x - b.x, a.y - b.y) };
  };
  stage.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'touch') return;
    touches.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (touches.size === 2) {
      const at = between();
      const box = stage.getBoundingClientRect();
      const scale = currentScale();
      // The picture's point under the fingers' middle.
      const canvas = $('picture').getBoundingClientRect();
      drag = null;
      pinch = { distance: Math.max(1, at.distance), scale, px: (at.x - canvas.left) / scale, py: (at.y - canvas.top) / scale, box };
    }
  });
  stage.addEventListener('pointermove', (event) => {
    if (!touches.has(event.pointerId)) return;
    touches.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (!pinch || touches.size !== 2) return;
    const at = between();
    const scale = clampZoom((pinch.scale * at.distance) / pinch.distance);
    state.zoom = scale;
    applyZoom();
    const canvas = $('picture');
    // Where the picture's point is now, relative to the stage's scrolled content.
    const left = canvas.offsetLeft + pinch.px * scale;
    const top = canvas.offsetTop + pinch.py * scale;
    stage.scrollLeft = left - (at.x - pinch.box.left);
    stage.scrollTop = top - (at.y - pinch.box.top);
  });
  const endTouch = (event) => {
    touches.delete(event.pointerId);
    if (pinch && touches.size < 2) {
      pinch = null;
      writeAddress();
    }
  };
  const endDrag = (event) => {
    endTouch(event);
    drag = null;
    stage.classList.remove('dragging');
  };
  stage.addEventListener('pointerup', endDrag);
  stage.addEventListener('pointercancel', endDrag);
}
