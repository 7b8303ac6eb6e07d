// The address bar: the part after '#' names the file in the viewer and how it is shown, so that a
// reload or a shared address comes back to the same view once its folder is opened again.
import { kAligns } from './names.js';
import { state } from './state.js';

export function readAddress() {
  const params = new URLSearchParams(location.hash.slice(1));
  const zoom = params.get('zoom');
  return {
    file: params.get('file') ?? '',
    align: kAligns.includes(params.get('align')) ? params.get('align') : 'x',
    palette: params.get('palette') ?? '',
    zoom: zoom && zoom !== 'fit' && Number(zoom) > 0 ? Number(zoom) : 'fit',
    transparent: params.get('transparent') === '1',
  };
}

export function writeAddress() {
  const params = new URLSearchParams();
  if (state.current) {
    params.set('file', state.current.path);
    params.set('align', state.align);
    if (state.palette) params.set('palette', state.palette);
    params.set('zoom', String(state.zoom));
    if (state.transparent) params.set('transparent', '1');
  }
  const hash = params.toString();
  history.replaceState(null, '', hash ? `#${hash}` : location.pathname + location.search);
}
