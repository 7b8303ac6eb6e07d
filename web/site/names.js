// The words of the page that are not the codec's: the alignments as the page names them (the codec
// gives its kinds' names and caps through the workers), the display half of the Info report, the
// pixel description, and the one place where the codec's refusals are put in the page's words.
export const kAligns = ['left', 'x', 'right'];
// The middle alignment has two spellings, `x` (the page's) and `offset` (tilconv's); either is
// taken, anything else is the stored offset.
export function alignNamed(word) {
  if (word === 'offset') return 'x';
  return kAligns.includes(word) ? word : 'x';
}
const kRule = '+++++++++++++++++++++++++++++++++++++++++\n';
const kDisplayReport = `${kRule}DDraw7 Create->ok!\nBack buffers Create[900][900]->ok!\n${kRule}`;

// The alignments as the viewer's buttons show them.
const kAlignSigns = { left: '<', offset: 'x', x: 'x', right: '>' };

// What would make a refused import work, in the words of the page's controls (the codec's
// refusal names the remedy; each front end words it).
const kHintWords = {
  GivePaletteFile: () => ' (add it with “Add files…”, or choose a palette)',
  MapToNearest: () => ' (“nearest colour” under Import maps each to its nearest entry)',
  SetAlphaThreshold: () => '; the alpha threshold beside Import says which count as covered',
  UseAlignment: (facts) => ` (import it with the ${kAlignSigns[facts.alignment] ?? facts.alignment} alignment)`,
  TurnOver: () => '; turn it over and import that',
  DropTransparency: () => '',
};

// tilconv's words for a remedy, as a refusal without its parts may still carry them, and the
// page's for the same.
const kOptionWords = [
  [' (--nearest maps each to its nearest entry)', () => kHintWords.MapToNearest()],
  ['; --alpha-threshold N says which count as covered', () => kHintWords.SetAlphaThreshold()],
  [/(?:with )?-a (left|offset|right)\b/g, (_, align) => `with the ${kAlignSigns[align]} alignment`],
];

// A refusal of the codec in the page's words: its reason and the page's words for its remedy.
export function inPageWords(error) {
  if (typeof error.reason === 'string' && error.hint) return error.reason + (kHintWords[error.hint]?.(error.facts ?? {}) ?? '');
  return kOptionWords.reduce((text, [words, page]) => text.replace(words, page), error.message);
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

// The viewer's Info report: the display half as it reads after a start whose set-up succeeded,
// then the file's name, size and header.
export function infoReportText(name, fileSize, header) {
  const size = Math.min(fileSize, 2147483647);
  let report = `${kDisplayReport}Til file: ${name}\nSize: ${size} bytes\n`;
  if (header) {
    report += `${kRule}type:${header.type} sub:${header.sub}\nimgX:${header.width} imgY:${header.height}\n\n${kRule}`;
  }
  return report;
}
