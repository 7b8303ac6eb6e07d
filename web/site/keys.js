// The viewer's keys, as on the desktop: files of the folder, palettes, alignment, zoom, Info and
// back to the gallery.
import { $, state } from './state.js';
import { setAlign, setZoom, showGallery, stepFile, stepPalette, zoomStep } from './viewer.js';

export function wireKeys() {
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
}
