// The exports: the shown picture as TGA or PNG, and the whole opened set as one ZIP, each made
// by the workers the way tilconv makes it and offered as a download.
import { writeAddress } from './address.js';
import { $, paletteFor, pool, setStatus, state } from './state.js';
import { message } from './viewer.js';

export function download(bytes, name, type) {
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
export function outputName(name, extension) {
  const dot = name.lastIndexOf('.');
  return `${dot > 0 ? name.slice(0, dot) : name}.${extension}`;
}

export function exportJob(entry, format) {
  const job = { op: format, file: entry.file, palette: paletteFor(entry, entry === state.current ? state.palette : ''), align: state.align };
  if (format === 'png') {
    job.transparent = state.transparent;
    job.original = entry.name;
  }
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

// The ZIP being made: {cancel()} while it runs.
let making = null;
// The worker that compresses the ZIPs, started with the first one and ended by a Cancel.
let zipWorker = null;

// Every opened file converted by the decoding workers and compressed by a ZIP worker of its own,
// so that the page's thread only passes bytes on; a progress bar, and a Cancel that ends both.
async function saveFolderZip() {
  const format = $('zip-format').value;
  const entries = [...state.entries];
  if (entries.length === 0 || making) return;
  const button = $('zip');
  const cancel = $('zip-cancel');
  button.disabled = true;
  cancel.hidden = false;
  zipWorker ??= new Worker(new URL('./zip-worker.js', import.meta.url), { type: 'module' });
  const zipper = zipWorker;
  zipper.postMessage({ begin: true });
  let cancelled = false;
  let stop = () => {};
  const stopped = new Promise((resolve) => {
    stop = resolve;
  });
  making = {
    cancel() {
      cancelled = true;
      stop();
    },
  };
  const bar = $('progress');
  bar.hidden = false;
  bar.max = entries.length;
  bar.value = 0;
  const failures = [];
  let done = 0;
  // A few files in flight at once keep every worker busy; they are added in folder order.
  const jobs = entries.map((entry) => ({ entry, result: null }));
  const ahead = 8;
  const start = (i) => {
    if (i < jobs.length) jobs[i].result = pool.run(exportJob(jobs[i].entry, format), { urgent: true }).then((bytes) => ({ bytes }), (error) => ({ error }));
  };
  for (let i = 0; i < ahead; ++i) start(i);
  for (let i = 0; i < jobs.length && !cancelled; ++i) {
    const { entry } = jobs[i];
    const outcome = await Promise.race([jobs[i].result, stopped]);
    if (cancelled) break;
    jobs[i].result = null;
    start(i + ahead);
    if (outcome.error) failures.push(`${entry.path}: ${outcome.error.message}`);
    // A PNG is compressed already: it is stored as it is.
    else zipper.postMessage({ name: outputName(entry.path, format), bytes: outcome.bytes, store: format === 'png' }, [outcome.bytes.buffer]);
    done += 1;
    bar.value = done;
    setStatus(`Packing ${done} of ${entries.length} files…`);
  }
  let answer = null;
  if (!cancelled) {
    answer = await Promise.race([
      new Promise((resolve) => {
        zipper.onmessage = (event) => resolve(event.data);
        zipper.onerror = (event) => {
          event.preventDefault();
          resolve({ error: event.message || 'the ZIP worker stopped' });
        };
        zipper.postMessage({ end: true });
      }),
      stopped,
    ]);
  }
  if (cancelled || answer?.error) {
    zipper.terminate();
    zipWorker = null;
  }
  making = null;
  bar.hidden = true;
  cancel.hidden = true;
  button.disabled = state.entries.length === 0;
  if (cancelled) {
    setStatus(`The ZIP was cancelled after ${done} of ${entries.length} files.`);
    return;
  }
  if (answer.error) {
    setStatus(`The ZIP could not be made: ${answer.error}`);
    return;
  }
  const top = entries[0].path.includes('/') ? entries[0].path.split('/')[0] : 'til-files';
  download(answer.zip, `${top}-${format}.zip`, 'application/zip');
  setStatus(
    `${entries.length - failures.length} files packed as ${format.toUpperCase()}` +
      (failures.length ? `; not packed: ${failures.length} (listed below)` : ''),
  );
  showFailures(failures);
}

// The files a ZIP could not hold, as a list that opens under the status line.
function showFailures(failures) {
  const list = $('zip-failures');
  list.hidden = failures.length === 0;
  list.open = false;
  list.querySelector('summary').textContent = `${failures.length} file${failures.length === 1 ? '' : 's'} not packed`;
  list.querySelector('ul').replaceChildren(
    ...failures.map((failure) => {
      const item = document.createElement('li');
      item.textContent = failure;
      return item;
    }),
  );
}

export function wireExports() {
  $('zip').addEventListener('click', saveFolderZip);
  $('zip-cancel').addEventListener('click', () => making?.cancel());
  $('save-tga').addEventListener('click', () => saveCurrent('tga'));
  $('save-png').addEventListener('click', () => saveCurrent('png'));
  $('png-transparent').addEventListener('change', (event) => {
    state.transparent = event.target.checked;
    writeAddress();
  });
}
