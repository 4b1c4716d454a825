// A small PNG reader for the icon checks and the page's screenshots: the chunk
// list with check sums, the header fields, and (for 8-bit RGB or RGBA images)
// the decoded pixels.
import { inflateSync } from 'node:zlib';

// CRC-32 as PNG uses it (ISO 3309), computed here since older Node lacks zlib.crc32.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// Each chunk as { type, data, crcMatches }; throws when the file is cut short
// or lacks the signature.
export function readChunks(bytes) {
  if (!bytes.subarray(0, 8).equals(signature)) throw new Error('not a PNG: no signature');
  const chunks = [];
  let at = 8;
  while (at < bytes.length) {
    if (at + 12 > bytes.length) throw new Error(`PNG cut short at byte ${at}`);
    const length = bytes.readUInt32BE(at);
    const end = at + 12 + length;
    if (end > bytes.length) throw new Error(`PNG chunk at byte ${at} runs past the end`);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    const crc = bytes.readUInt32BE(at + 8 + length);
    chunks.push({ type, data, crcMatches: crc32(bytes.subarray(at + 4, at + 8 + length)) === crc });
    at = end;
  }
  return chunks;
}

export function readHeader(chunks) {
  const ihdr = chunks.find((chunk) => chunk.type === 'IHDR');
  if (!ihdr || ihdr.data.length !== 13) throw new Error('PNG without a valid IHDR');
  const d = ihdr.data;
  return {
    width: d.readUInt32BE(0),
    height: d.readUInt32BE(4),
    bitDepth: d[8],
    colourType: d[9],
    compression: d[10],
    filter: d[11],
    interlace: d[12],
  };
}

function paeth(left, up, upLeft) {
  const estimate = left + up - upLeft;
  const toLeft = Math.abs(estimate - left);
  const toUp = Math.abs(estimate - up);
  const toUpLeft = Math.abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// Bytes per pixel of the colour types decoded here: RGB and RGBA.
const channels = { 2: 3, 6: 4 };

// { width, height, chunks, compressedSize, pixels, pixel(x, y) -> [r, g, b, a] }
// of an 8-bit RGB or RGBA, non-interlaced PNG (alpha 255 for RGB); anything
// else throws. `pixels` holds the raw samples, row by row.
export function decodePng(bytes) {
  const chunks = readChunks(bytes);
  const header = readHeader(chunks);
  const step = channels[header.colourType];
  if (header.bitDepth !== 8 || !step || header.interlace !== 0)
    throw new Error('only 8-bit RGB or RGBA without interlace is decoded here');
  const compressed = Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data));
  const raw = inflateSync(compressed);
  const { width, height } = header;
  const stride = width * step;
  if (raw.length !== (stride + 1) * height)
    throw new Error(`image data holds ${raw.length} bytes, not ${(stride + 1) * height}`);

  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const left = i >= step ? pixels[y * stride + i - step] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = i >= step && y > 0 ? pixels[(y - 1) * stride + i - step] : 0;
      const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      if (predicted === undefined) throw new Error(`row ${y} has unknown filter ${filter}`);
      pixels[y * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  return {
    width,
    height,
    chunks,
    compressedSize: compressed.length,
    pixels,
    pixel: (x, y) => {
      const at = (y * width + x) * step;
      return step === 4 ? [...pixels.subarray(at, at + 4)] : [...pixels.subarray(at, at + 3), 255];
    },
  };
}
