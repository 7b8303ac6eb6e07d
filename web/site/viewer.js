// The viewer: one file of the opened set, drawn by the workers with the palette, alignment and
// zoom chosen, the pixel under the pointer described, and the Info report.
import { writeAddress } from './address.js';
import { inFolder, stepInFolder } from './folder.js';
import { scheduleGallery } from './gallery.js';
import { kAligns, kDisplayReport, kRule } from './names.js';
import { $, paletteFor, paletteNamesOf, pool, state, tilNamesOf } from './state.js';

const kZoomSteps = [1 / 16, 1 / 8, 1 / 4, 1 / 2, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64];

export function showGallery() {
  $('viewer').hidden = true;
  $('gallery').hidden = false;
  state.current = null;
  state.picture = null;
  writeAddress();
  scheduleGallery();
  const tile = state.lastTile && document.querySelector(`.tile[data-path="${CSS.escape(state.lastTile)}"]`);
  (tile || $('gallery')).focus();
}

export function message(text, bad = false) {
  const line = $('viewer-message');
  line.textContent = text;
  line.classList.toggle('bad', bad);
}

export async function openEntry(entry, { palette = '' } = {}) {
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
  state.zoom = zoom;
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
}
