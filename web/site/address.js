// The address bar: the part after '#' names the file in the viewer and how it is shown, so that a
// reload or a shared address comes back to the same view once its folder is opened again.
import { alignNamed } from './names.js';
import { state } from './state.js';
import { clampZoom } from './viewer.js';

export function readAddress() {
  const params = new URLSearchParams(location.hash.slice(1));
  const zoom = params.get('zoom');
  return {
    file: params.get('file') ?? '',
    align: alignNamed(params.get('align')),
    palette: params.get('palette') ?? '',
    zoom: zoom && zoom !== 'fit' && Number(zoom) > 0 ? clampZoom(Number(zoom)) : 'fit',
    transparent: params.get('transparent') === '1',
  };
}

export function writeAddress() {
  const params = new URLSearchParams();
  if (state.current) {
    params.set('file', state.current.path);
    params.set('align', state.align);
    if (state.palette) params.set('palette', state.palette);
    params.set('zoom', state.zoom === 'fit' ? 'fit' : String(Math.round(state.zoom * 10000) / 10000));
    if (state.transparent) params.set('transparent', '1');
  }
  const hash = params.toString();
  history.replaceState(null, '', hash ? `#${hash}` : location.pathname + location.search);
}
