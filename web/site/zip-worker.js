// The folder's ZIP is compressed here, never on the page's main thread. The page starts a ZIP with
// {begin: true}, sends each converted file as it comes, {name, bytes, store} (bytes handed over;
// `store` keeps an already compressed PNG as it is), then {end: true}; the answer to the end is
// {zip: Blob} or {error: message}. Ending the worker cancels the ZIP.
import { Zip, ZipDeflate, ZipPassThrough } from './vendor/fflate.js';

let parts = [];
let failure = null;
let zip = null;

function begin() {
  parts = [];
  failure = null;
  zip = new Zip((error, chunk) => {
    if (error) failure ??= error;
    else if (chunk.length) parts.push(chunk);
  });
}

self.onmessage = (event) => {
  const { begin: starting, name, bytes, store, end } = event.data;
  if (starting) {
    begin();
    return;
  }
  if (end) {
    if (!failure) zip.end();
    self.postMessage(failure ? { error: failure.message } : { zip: new Blob(parts, { type: 'application/zip' }) });
    parts = [];
    zip = null;
    return;
  }
  if (failure || !zip) return;
  try {
    const file = store ? new ZipPassThrough(name) : new ZipDeflate(name, { level: 6 });
    zip.add(file);
    file.push(bytes, true);
  } catch (error) {
    failure ??= error;
  }
};
