// The import: an edited PNG or TGA of the shown file becomes a .til file like it, made by the
// workers as tilconv makes it, and offered as a download.
import { download } from './exports.js';
import { inPageWords } from './names.js';
import { $, paletteFor, pool, state } from './state.js';
import { message } from './viewer.js';

export async function importPicture(file) {
  const entry = state.current;
  if (!entry) return;
  message(`Making ${entry.name} from ${file.name}…`);
  const threshold = $('alpha-threshold').value.trim();
  try {
    const { bytes, align, recorded } = await pool.run(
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
    const placed = recorded && align !== state.align ? `; its rows placed as it was exported (${{ left: '<', x: 'x', right: '>' }[align]})` : '';
    message(`${file.name} became ${entry.name} (${bytes.length} bytes), offered as a download${placed}`);
  } catch (error) {
    message(`${file.name}: ${inPageWords(error)}`, true);
  }
}
