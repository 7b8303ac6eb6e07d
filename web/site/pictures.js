// Pictures that are not .til files, for the export and the import: the indexed PNG that
// `tilconv -f png` writes (the whole palette, the 16-bit kind as RGB, sprites optionally with
// their uncovered cells transparent), and PNG or TGA files read back exactly as RGBA, by the PNG
// and TGA libraries (never through a canvas, which would manage colours and premultiply alpha).
import { decode as decodePng, encode as encodePng } from './vendor/fast-png.js';
import TgaLoader from './vendor/tga.js';


function tooLarge(width, height, maxPixels) {
  return new Error(`the picture is ${width} x ${height}: more than the ${maxPixels} pixels a picture may have here`);
}

// The text chunks that record how a picture was exported, so that the import can read it back:
// the alignment a sprite's rows were placed in (in tilconv's words) and the .til file's name.
export const kTextAlignment = 'Quorvex alignment';
export const kTextOriginal = 'Quorvex original';
const kAlignWords = { left: 'left', x: 'offset', right: 'right' };
const kAlignOfWord = { left: 'left', offset: 'x', x: 'x', right: 'right' };

// The PNG of a decoded picture (the module's decode result), as tilconv writes it: paletted kinds
// as 8-bit indexed with all 256 palette entries, the 16-bit kind as 8-bit RGB. With `transparent`,
// a sprite's uncovered cells become transparent: through palette entry 0 when no covered cell
// uses that index, else as RGBA; a sprite whose rows cover every cell is written as without it.
// The text chunks name the alignment `align` of a sprite's rows and the file `original`.
export function pictureToPng(picture, { transparent = false, align, original } = {}) {
  const text = [];
  if (picture.type === 3 && align !== undefined) text.push([kTextAlignment, kAlignWords[align] ?? align]);
  if (original) text.push([kTextOriginal, original]);
  return withText(pixelsToPng(picture, { transparent }), text);
}

function pixelsToPng(picture, { transparent }) {
  const { width, height, rgba } = picture;
  if (width === 0 || height === 0) throw new Error('empty picture');
  const cells = width * height;
  if (!picture.indices) {
    const rgb = new Uint8Array(cells * 3);
    for (let i = 0, o = 0; i < cells; ++i, o += 3) {
      rgb[o] = rgba[4 * i];
      rgb[o + 1] = rgba[4 * i + 1];
      rgb[o + 2] = rgba[4 * i + 2];
    }
    return encodePng({ width, height, data: rgb, channels: 3, depth: 8 });
  }
  // The module gives the palette as 256 entries of red, green and blue.
  if (!picture.palette || picture.palette.length < 768) throw new Error('the picture came without its palette');
  const palette = [];
  for (let i = 0; i < 256; ++i) {
    palette.push([picture.palette[3 * i], picture.palette[3 * i + 1], picture.palette[3 * i + 2]]);
  }
  let indices = picture.indices;
  if (transparent && picture.type === 3) {
    let uncovered = false;
    let zeroCovered = false;
    for (let i = 0; i < cells; ++i) {
      if (rgba[4 * i + 3] === 0) uncovered = true;
      else if (indices[i] === 0) zeroCovered = true;
    }
    if (uncovered && zeroCovered) {
      return encodePng({ width, height, data: new Uint8Array(rgba), channels: 4, depth: 8 });
    }
    if (uncovered) {
      indices = new Uint8Array(indices);
      for (let i = 0; i < cells; ++i) if (rgba[4 * i + 3] === 0) indices[i] = 0;
      palette[0] = [...palette[0], 0];
      for (let i = 1; i < 256; ++i) palette[i] = [...palette[i], 255];
    }
  }
  return encodePng({ width, height, data: new Uint8Array(indices), channels: 1, depth: 8, palette });
}

// ---- Text chunks ----------------------------------------------------------------------------

let crcTable;
function crc32(bytes) {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

// A text chunk as tilconv writes it: tEXt for plain ASCII words, else uncompressed iTXt (UTF-8,
// no language tag).
function textChunk(keyword, words) {
  const key = Array.from(keyword, (c) => c.charCodeAt(0));
  if (/^[\x00-\x7f]*$/.test(words)) return chunk('tEXt', Uint8Array.from([...key, 0, ...Array.from(words, (c) => c.charCodeAt(0))]));
  return chunk('iTXt', Uint8Array.from([...key, 0, 0, 0, 0, 0, ...new TextEncoder().encode(words)]));
}

// The chunks of a PNG file: [{type, start, end}] (start at the length field, end after the CRC),
// as far as they are whole.
function chunksOf(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const found = [];
  for (let at = 8; at + 12 <= bytes.length; ) {
    const length = view.getUint32(at);
    const end = at + 12 + length;
    if (end > bytes.length) break;
    found.push({ type: String.fromCharCode(...bytes.subarray(at + 4, at + 8)), start: at, end });
    at = end;
  }
  return found;
}

// The PNG with the text chunks before its pixels, where libpng writes them.
function withText(png, text) {
  if (text.length === 0) return png;
  const at = chunksOf(png).find((each) => each.type === 'IDAT')?.start ?? 8;
  const added = text.map(([keyword, words]) => textChunk(keyword, words));
  const out = new Uint8Array(png.length + added.reduce((sum, each) => sum + each.length, 0));
  out.set(png.subarray(0, at), 0);
  let offset = at;
  for (const each of added) {
    out.set(each, offset);
    offset += each.length;
  }
  out.set(png.subarray(at), offset);
  return out;
}

// The alignment a PNG's text chunks say its rows were exported in, as the page names it
// ('left', 'x' or 'right'), or undefined.
export function exportedAlignment(bytes) {
  if (!isPng(bytes)) return undefined;
  for (const { type, start, end } of chunksOf(bytes)) {
    if (type === 'IDAT') break;
    if (type !== 'tEXt') continue;
    // A keyword is at most 79 bytes; the alignment's words are a few letters. Anything longer,
    // however long the chunk, is not looked at further.
    const data = bytes.subarray(start + 8, Math.min(end - 4, start + 8 + 128));
    const zero = data.indexOf(0);
    if (zero < 0 || zero > 79 || String.fromCharCode(...data.subarray(0, zero)) !== kTextAlignment) continue;
    if (end - 4 - (start + 8 + zero + 1) > 16) return undefined;
    return kAlignOfWord[String.fromCharCode(...data.subarray(zero + 1))];
  }
  return undefined;
}

function isPng(bytes) {
  return bytes.length >= 8 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47;
}

// 16-bit channel values keep their high byte; samples of fewer than 8 bits are scaled to 0..255.
function sampleReader(data, depth, width, channels) {
  const rowSamples = width * channels;
  if (depth === 8) return (row, i) => data[row * rowSamples + i];
  if (depth === 16) return (row, i) => data[row * rowSamples + i] >> 8;
  const stride = Math.ceil((rowSamples * depth) / 8);
  const mask = (1 << depth) - 1;
  return (row, i) => {
    const bit = i * depth;
    const byte = data[row * stride + (bit >> 3)];
    return (byte >> (8 - depth - (bit & 7))) & mask;
  };
}

// The size a PNG's header gives, read before anything is decoded.
function pngSize(bytes) {
  if (bytes.length < 24 || String.fromCharCode(...bytes.subarray(12, 16)) !== 'IHDR') throw new Error('the PNG file has no header chunk');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

function pngToRgba(bytes, maxPixels) {
  const size = pngSize(bytes);
  if (size.width * size.height > maxPixels) throw tooLarge(size.width, size.height, maxPixels);
  const png = decodePng(bytes);
  const { width, height, depth, channels } = png;
  if (width * height > maxPixels) throw tooLarge(width, height, maxPixels);
  const read = sampleReader(png.data, depth, width, channels);
  const rgba = new Uint8ClampedArray(width * height * 4);
  const scale = depth < 8 ? 255 / ((1 << depth) - 1) : 1;
  const key = png.transparency;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const o = 4 * (y * width + x);
      const s = x * channels;
      if (png.palette) {
        const index = read(y, s);
        const entry = png.palette[index];
        if (!entry) throw new Error(`the PNG uses palette entry ${index}, which its palette does not hold`);
        rgba[o] = entry[0];
        rgba[o + 1] = entry[1];
        rgba[o + 2] = entry[2];
        rgba[o + 3] = entry.length > 3 ? entry[3] : key && index < key.length ? key[index] : 255;
      } else if (channels <= 2) {
        const raw = read(y, s);
        const grey = depth < 8 ? Math.round(raw * scale) : raw;
        rgba[o] = rgba[o + 1] = rgba[o + 2] = grey;
        if (channels === 2) rgba[o + 3] = read(y, s + 1);
        else {
          const original = depth === 16 ? png.data[y * width + x] : raw;
          rgba[o + 3] = key && key.length === 1 && key[0] === original ? 0 : 255;
        }
      } else {
        rgba[o] = read(y, s);
        rgba[o + 1] = read(y, s + 1);
        rgba[o + 2] = read(y, s + 2);
        if (channels === 4) rgba[o + 3] = read(y, s + 3);
        else {
          const at = (y * width + x) * 3;
          const keyed =
            key && key.length === 3 &&
            (depth === 16
              ? png.data[at] === key[0] && png.data[at + 1] === key[1] && png.data[at + 2] === key[2]
              : rgba[o] === key[0] && rgba[o + 1] === key[1] && rgba[o + 2] === key[2]);
          rgba[o + 3] = keyed ? 0 : 255;
        }
      }
    }
  }
  return { width, height, rgba };
}

function tgaToRgba(bytes, maxPixels) {
  if (bytes.length < 18) throw new Error('the TGA file is shorter than its header');
  const width = bytes[12] | (bytes[13] << 8);
  const height = bytes[14] | (bytes[15] << 8);
  if (width * height > maxPixels) throw tooLarge(width, height, maxPixels);
  const tga = new TgaLoader();
  tga.load(bytes);
  const rgba = new Uint8ClampedArray(width * height * 4);
  tga.getImageData({ width, height, data: rgba });
  return { width, height, rgba };
}

// Whether the bytes start as a TGA file this reader takes: a colour map type of 0 or 1, an image
// type it knows (colour-mapped, true-colour or grey, plain or run-length encoded), a pixel size
// of 8, 15, 16, 24 or 32 bits and a size that is not empty. (A TGA file has no signature.)
function looksLikeTga(bytes) {
  if (bytes.length < 18) return false;
  const width = bytes[12] | (bytes[13] << 8);
  const height = bytes[14] | (bytes[15] << 8);
  return bytes[1] <= 1 && [1, 2, 3, 9, 10, 11].includes(bytes[2]) && [8, 15, 16, 24, 32].includes(bytes[16]) && width > 0 && height > 0;
}

// The first bytes of a picture file that hold its size: the PNG signature and IHDR chunk, or the
// TGA header.
export const kPictureHeadBytes = 32;

// Refuses, from its first bytes alone, a picture whose header gives more than `maxPixels` pixels,
// so that a file past the cap is not read whole; in readPicture's words, since its readers check
// the size before anything else. Anything else is left to readPicture.
export function checkPictureHead(head, name, maxPixels) {
  let size = null;
  if (isPng(head)) {
    try {
      size = pngSize(head);
    } catch {
      size = null;
    }
  } else if (looksLikeTga(head)) {
    size = { width: head[12] | (head[13] << 8), height: head[14] | (head[15] << 8) };
  }
  if (size && size.width * size.height > maxPixels) readPicture(head, name, maxPixels);
}

// A PNG or TGA file's pixels as 8-bit RGBA, told apart by their contents, whatever the file's
// name says; a refusal names the format found (and the name's, where they differ). A picture of
// more than `maxPixels` pixels is refused from its header.
export function readPicture(bytes, name, maxPixels) {
  const format = isPng(bytes) ? 'PNG' : looksLikeTga(bytes) ? 'TGA' : '';
  const named = /\.png$/i.test(name) ? 'PNG' : /\.tga$/i.test(name) ? 'TGA' : '';
  if (!format) {
    throw new Error(`not a PNG or TGA picture: it has neither a PNG signature nor a TGA header${named ? `, though its name ends in .${named.toLowerCase()}` : ''}`);
  }
  try {
    return format === 'PNG' ? pngToRgba(bytes, maxPixels) : tgaToRgba(bytes, maxPixels);
  } catch (error) {
    const which = named && named !== format ? `${format} picture (though its name ends in .${named.toLowerCase()})` : `${format} picture`;
    throw new Error(`${which}: ${error.message}`);
  }
}
