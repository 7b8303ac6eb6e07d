// The words the page shares with the codec and tilconv: the kind names, the alignments and the
// display half of the Info report. They are kept here, in one place, so that the page and its
// workers take them from one source.
const kKindNames = { '1/1': 'paletted', '1/0': 'rgb565', '3/1': 'sprite', '3/0': 'sprite-spl' };
export const kKindOrder = ['paletted', 'rgb565', 'sprite', 'sprite-spl'];
export const kAligns = ['left', 'x', 'right'];
export const kRule = '+++++++++++++++++++++++++++++++++++++++++\n';
// The display half of the desktop's Info report, as it reads after a start whose set-up succeeded.
export const kDisplayReport = `${kRule}DDraw7 Create->ok!\nBack buffers Create[900][900]->ok!\n${kRule}`;

export function kindName(type, sub) {
  return kKindNames[`${type}/${sub}`] ?? `type ${type}`;
}
