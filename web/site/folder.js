// The files the user opened: which names count, the order they come in (the desktop viewer's
// folder order), where a sprite's palette file is found, and how picked or dropped files and
// folders become one list of paths. Nothing here reads a picture.

const isDigit = (c) => c >= 48 && c <= 57;
const folded = (c) => (c >= 65 && c <= 90 ? c | 0x20 : c);

function utf8(text) {
  return new TextEncoder().encode(text);
}

function compareBytes(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  return a.length === b.length ? 0 : a.length < b.length ? -1 : 1;
}

// Natural, case-blind name order over the names' bytes: runs of digits compare by their value
// ("file2" before "file10"), everything else byte by byte with ASCII letters folded to lower
// case; names equal so keep a fixed order by their bytes. The viewer's PageDown steps the same way.
export function compareNatural(nameA, nameB) {
  return compareNaturalBytes(utf8(nameA), utf8(nameB));
}

// The same order over names already made bytes (naturalKey): a long list is sorted with each
// name encoded once, not once a comparison.
export const naturalKey = utf8;

export function compareNaturalBytes(a, b) {
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Leading zeros do not change a number's value.
      while (i < a.length && a[i] === 48) ++i;
      while (j < b.length && b[j] === 48) ++j;
      let endA = i;
      let endB = j;
      while (endA < a.length && isDigit(a[endA])) ++endA;
      while (endB < b.length && isDigit(b[endB])) ++endB;
      if (endA - i !== endB - j) return endA - i < endB - j ? -1 : 1;
      const digits = compareBytes(a.subarray(i, endA), b.subarray(j, endB));
      if (digits !== 0) return digits;
      i = endA;
      j = endB;
      continue;
    }
    const ca = folded(a[i]);
    const cb = folded(b[j]);
    if (ca !== cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  const aLeft = i < a.length;
  const bLeft = j < b.length;
  if (aLeft !== bLeft) return aLeft ? 1 : -1;
  return compareBytes(a, b);
}

// `list` sorted in natural name order of `nameOf(item)`, each name encoded once.
export function sortNatural(list, nameOf = (item) => item) {
  return list
    .map((item) => ({ item, key: naturalKey(nameOf(item)) }))
    .sort((a, b) => compareNaturalBytes(a.key, b.key))
    .map(({ item }) => item);
}

const lower = (name) => name.replace(/[A-Z]/g, (c) => c.toLowerCase());

// A .til file: the name ends in ".til", in any case.
export const isTilName = (name) => lower(name).endsWith('.til');
// A palette file: the name ends in ".spl" or starts with "pal.", in any case.
export const isPaletteName = (name) => lower(name).endsWith('.spl') || lower(name).startsWith('pal.');
// PNG and TGA pictures that the import turns back into .til files.
export const isPictureName = (name) => /\.(png|tga)$/.test(lower(name));

export function folderOf(path) {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

export function nameOf(path) {
  return path.slice(path.lastIndexOf('/') + 1);
}

export function inFolder(folder, name) {
  return folder === '' ? name : `${folder}/${name}`;
}

// The name one step from `current` in `names` (sorted by compareNatural): 'next', 'previous',
// 'first' or 'last'. Null at either end, and when the step would land on `current` itself.
export function stepInFolder(names, current, step) {
  if (names.length === 0) return null;
  let found = null;
  if (step === 'first') found = names[0];
  else if (step === 'last') found = names[names.length - 1];
  else if (step === 'next') found = names.find((name) => compareNatural(current, name) < 0) ?? null;
  else if (step === 'previous') {
    for (const name of names) {
      if (compareNatural(name, current) < 0) found = name;
      else break;
    }
  }
  return found === null || found === current ? null : found;
}

// Files picked with an <input type=file> (with or without webkitdirectory): [path, File] pairs,
// the path relative to the chosen folder when there is one.
export function pickedFiles(fileList) {
  return Array.from(fileList, (file) => [file.webkitRelativePath || file.name, file]);
}

function readAllEntries(reader) {
  return new Promise((resolve) => {
    const all = [];
    const more = () =>
      reader.readEntries(
        (batch) => {
          if (batch.length === 0) resolve(all);
          else {
            all.push(...batch);
            more();
          }
        },
        () => resolve(all),
      );
    more();
  });
}

function entryFile(entry) {
  return new Promise((resolve) => entry.file(resolve, () => resolve(null)));
}

// Dropped files and folders: [path, File] pairs, folders walked to any depth. The entries must
// be taken from the DataTransfer while the drop event runs; the walk itself may end later. The
// files of a folder are asked for all at once: each is a round trip to the browser, and one at a
// time they cost a folder of 2,000 files seconds.
export async function droppedFiles(dataTransfer) {
  const roots = [];
  for (const item of dataTransfer.items) {
    if (item.kind !== 'file') continue;
    const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry) roots.push(entry);
    else {
      const file = item.getAsFile();
      if (file) roots.push(file);
    }
  }
  const seen = new Set();
  // The pairs under `entry`, in the order of the folder's listing.
  const walk = async (entry, prefix) => {
    if (entry instanceof File) return [[prefix + entry.name, entry]];
    if (entry.isFile) {
      const file = await entryFile(entry);
      return file ? [[prefix + entry.name, file]] : [];
    }
    // A folder reached twice is walked once.
    if (!entry.isDirectory || seen.has(entry.fullPath)) return [];
    seen.add(entry.fullPath);
    const children = await readAllEntries(entry.createReader());
    return (await Promise.all(children.map((child) => walk(child, `${prefix}${entry.name}/`)))).flat();
  };
  const found = [];
  for (const root of roots) found.push(...(await walk(root, '')));
  return found;
}
