// The page: a folder of .til files as a gallery, one of them in the viewer, the exports and the
// import. Each job has its module (opening, gallery, viewer, exports, import, keys, address); this
// one wires them together once the document is there.
import { readAddress } from './address.js';
import { wireExports } from './exports.js';
import { wireGallery } from './gallery.js';
import { wireKeys } from './keys.js';
import { wireOpening } from './opening.js';
import { $, pool, setStatus } from './state.js';
import { wireViewer } from './viewer.js';

wireOpening();
wireGallery();
wireViewer();
wireExports();
wireKeys();

// A message for the whole page, above the gallery: `kind` ('bad' or '') and its parts (text or
// elements). A notice of the same `id` is replaced.
function notice(id, kind, ...parts) {
  $(id)?.remove();
  const line = document.createElement('p');
  line.id = id;
  line.className = kind;
  line.setAttribute('role', kind === 'bad' ? 'alert' : 'status');
  line.append(...parts);
  $('notices').append(line);
}

// The codec module cannot load: one message for the page, with the browser's reason to open.
pool.onCodecFailure = (reason) => {
  const details = document.createElement('details');
  const summary = document.createElement('summary');
  summary.textContent = 'Why';
  const why = document.createElement('span');
  why.textContent = reason;
  details.append(summary, ' ', why);
  notice(
    'no-codec',
    'bad',
    'The picture decoder could not be loaded, so no .til file can be read here. The site may be incomplete (its quorvex-til.wasm missing or damaged), or this browser does not run WebAssembly. Reload the page; if this stays, tell whoever runs the site. ',
    details,
  );
};

if (!window.isSecureContext) {
  notice(
    'no-offline',
    '',
    `Offline use needs the page served over https or from localhost; from ${location.origin} it works only while the site can be reached.`,
  );
} else if ('serviceWorker' in navigator) {
  // A page that a service worker already served and that another one takes over is running an
  // older version than the one now installed: it offers a reload.
  const hadWorker = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (!hadWorker) return;
    const reload = document.createElement('button');
    reload.type = 'button';
    reload.textContent = 'Reload';
    reload.addEventListener('click', () => location.reload());
    notice('new-version', '', 'A new version of the viewer is ready.', reload);
  });
  navigator.serviceWorker.register('sw.js').catch((error) =>
    notice('no-offline', '', `Offline use is not available: ${error.message}`),
  );
}

{
  // A shared or reloaded address names a file: it is shown once its folder is opened again.
  const wanted = readAddress();
  if (wanted.file) setStatus(`Open the folder of ${wanted.file} again to come back to it. Nothing is uploaded: the files are read in this page.`);
}
