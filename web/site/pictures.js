// Pictures that are not .til files, for the export and the import: the indexed PNG that
// `tilconv -f png` writes (the whole palette, the 16-bit kind as RGB, sprites optionally with
// their uncovered cells transparent), and PNG or TGA files read back exactly as RGBA, by the PNG
// and TGA libraries (never through a canvas, which would manage colours and premultiply alpha).
import { decode as decodePng, encode as encodePng } from './vendor/fast-png.js';
import TgaLoader from './vendor/tga.js';

// The same cap as the desktop's unattended readers: 2^26 pixels.
export const kMaxPixels = 2 ** 26;

function tooLarge(width, height) {
  return new Error(`the picture is ${width} x ${height}: more than the ${kMaxPixels} pixels a picture may have here`);
}

// The PNG of a decoded picture (the module's decode result), as tilconv writes it: paletted kinds
// as 8-bit indexed with all 256 palette entries, the 16-bit kind as 8-bit RGB. With `transparent`,
// a sprite's uncovered cells become transparent: through palette entry 0 when no covered cell
// uses that index, else as RGBA; a sprite whose rows cover every cell is written as without it.
export function pictureToPng(picture, { transparent = false } = {}) {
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

function pngToRgba(bytes) {
  const png = decodePng(bytes);
  const { width, height, depth, channels } = png;
  if (width * height > kMaxPixels) throw tooLarge(width, height);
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

function tgaToRgba(bytes) {
  if (bytes.length < 18) throw new Error('the TGA file is shorter than its header');
  const width = bytes[12] | (bytes[13] << 8);
  const height = bytes[14] | (bytes[15] << 8);
  if (width * height > kMaxPixels) throw tooLarge(width, height);
  const tga = new TgaLoader();
  tga.load(bytes);
  const rgba = new Uint8ClampedArray(width * height * 4);
  tga.getImageData({ width, height, data: rgba });
  return { width, height, rgba };
}

// A PNG or TGA file's pixels as 8-bit RGBA, told apart by the PNG signature.
export function readPicture(bytes) {
  const png = bytes.length >= 8 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47;
  try {
    return png ? pngToRgba(bytes) : tgaToRgba(bytes);
  } catch (error) {
    throw new Error(`${png ? 'PNG' : 'TGA'} picture: ${error.message}`);
  }
}
