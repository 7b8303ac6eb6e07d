// The page: a folder of .til files as a gallery, one of them in the viewer, the exports and the
// import. Each job has its module (opening, gallery, viewer, exports, import, keys, address); this
// one wires them together once the document is there.
import { readAddress } from './address.js';
import { wireExports } from './exports.js';
import { wireGallery } from './gallery.js';
import { wireKeys } from './keys.js';
import { wireOpening } from './opening.js';
import { setStatus } from './state.js';
import { wireViewer } from './viewer.js';

wireOpening();
wireGallery();
wireViewer();
wireExports();
wireKeys();

if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch((error) => console.warn('offline use is not available:', error.message));
}

{
  // A shared or reloaded address names a file: it is shown once its folder is opened again.
  const wanted = readAddress();
  if (wanted.file) setStatus(`Open the folder of ${wanted.file} again to come back to it. Nothing is uploaded: the files are read in this page.`);
}
