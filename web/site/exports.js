// The exports: the shown picture as TGA or PNG, and the whole opened set as one ZIP, each made
// by the workers the way tilconv makes it and offered as a download.
import { Zip, ZipDeflate, ZipPassThrough } from './vendor/fflate.js';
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
  $('save-tga').addEventListener('click', () => saveCurrent('tga'));
  $('save-png').addEventListener('click', () => saveCurrent('png'));
  $('png-transparent').addEventListener('change', (event) => {
    state.transparent = event.target.checked;
    writeAddress();
  });
}
