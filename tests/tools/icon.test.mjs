// The icon set: the committed assets are exactly what the renderer makes
// today, the files have the structure the executable needs, and the artwork
// shows the tile and the wave at every size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { decodePng, readChunks, readHeader } from './support/png.mjs';
import { readIco } from './support/ico.mjs';

const tool = process.env.TOVMERE_ICON_TOOL;
const out = process.env.TOVMERE_ICON_OUT;
const committed = process.env.TOVMERE_RESOURCES ?? 'host/resources';
const sizes = [256, 64, 48, 32, 16];
const files = [...sizes.map((size) => `icon-${size}.png`), 'tovmere.ico'];
const tile = [0x08, 0x17, 0x13];
const accent = [0xcb, 0xff, 0x92];

const readCommitted = (name) => readFileSync(join(committed, name));

test('the committed icon set is exactly what the renderer makes', { skip: !tool && 'TOVMERE_ICON_TOOL not set' }, () => {
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  execFileSync(tool, [out], { stdio: 'inherit' });
  for (const name of files) {
    const fresh = readFileSync(join(out, name));
    assert.ok(
      fresh.equals(readCommitted(name)),
      `${name} differs from host/resources/${name}: rerun the renderer ` +
        '(cmake --build <build dir> --target icon-assets) and commit the result',
    );
  }
});

test('each PNG is 8-bit RGBA without interlace, with only IHDR, IDAT and IEND, compressed', () => {
  for (const size of sizes) {
    const bytes = readCommitted(`icon-${size}.png`);
    const chunks = readChunks(bytes);
    assert.deepEqual(chunks.map((c) => c.type), ['IHDR', 'IDAT', 'IEND'], `icon-${size}.png chunks`);
    assert.ok(chunks.every((c) => c.crcMatches), `icon-${size}.png has a chunk with a wrong check sum`);
    assert.deepEqual(readHeader(chunks), {
      width: size, height: size, bitDepth: 8, colourType: 6, compression: 0, filter: 0, interlace: 0,
    });
    // Stored (uncompressed) deflate blocks would hold every raw byte and more.
    const idat = chunks[1].data;
    const raw = (size * 4 + 1) * size;
    assert.ok(idat.length < raw / 2, `icon-${size}.png holds ${idat.length} bytes of image data for ${raw} raw`);
    assert.notEqual((idat[2] >> 1) & 3, 0, `icon-${size}.png starts with a stored deflate block`);
  }
});

test('the icon file lists the five PNGs in the order 256, 64, 48, 32, 16', () => {
  const ico = readIco(readCommitted('tovmere.ico'));
  assert.deepEqual([ico.reserved, ico.type, ico.count], [0, 1, 5]);
  ico.entries.forEach((entry, i) => {
    const size = sizes[i];
    const side = size === 256 ? 0 : size;
    assert.deepEqual(
      [entry.width, entry.height, entry.colourCount, entry.reserved, entry.planes, entry.bitCount],
      [side, side, 0, 0, 1, 32],
      `entry ${i} (${size} px)`,
    );
    assert.ok(entry.image.equals(readCommitted(`icon-${size}.png`)), `entry ${i} is not icon-${size}.png`);
  });
  const last = ico.entries.at(-1);
  assert.equal(last.offset + last.size, readCommitted('tovmere.ico').length, 'bytes after the last image');
});

// Where the artwork's wave peaks: it starts on the midline at 11 % of the
// width, a period is 2/3 of the run to 88 %, crests stand 18 % above the
// midline at 56 % and the trough as far below it.
const period = (0.88 - 0.11) / 1.5;
const peaks = [
  { name: 'first crest', x: 0.11 + period / 4, y: 0.56 - 0.18 },
  { name: 'trough', x: 0.11 + (3 * period) / 4, y: 0.56 + 0.18 },
  { name: 'second crest', x: 0.11 + (5 * period) / 4, y: 0.56 - 0.18 },
];

test('the artwork at every size: transparent corners, tile at the edges, accent on the wave', () => {
  for (const size of sizes) {
    const image = decodePng(readCommitted(`icon-${size}.png`));
    const at = (x, y) => image.pixel(x, y);
    const label = (what) => `${size} px: ${what}`;
    const last = size - 1;
    const middle = size >> 1;

    for (const [x, y] of [[0, 0], [last, 0], [0, last], [last, last]])
      assert.equal(at(x, y)[3], 0, label(`corner pixel (${x}, ${y}) is not transparent`));
    for (const [x, y] of [[middle, 0], [middle, last], [0, middle], [last, middle]])
      assert.deepEqual(at(x, y), [...tile, 255], label(`edge middle (${x}, ${y}) is not the opaque tile colour`));
    for (const peak of peaks) {
      const x = Math.floor(peak.x * size);
      const y = Math.floor(peak.y * size);
      if (size >= 32) {
        assert.deepEqual(at(x, y), [...accent, 255], label(`${peak.name} (${x}, ${y}) is not the opaque accent`));
      } else {
        // At 16 px the stroke is under 1.4 px wide: the peak's pixel is mostly, not wholly, accent.
        const [r, g, b, a] = at(x, y);
        const share = (g - tile[1]) / (accent[1] - tile[1]);
        assert.ok(a === 255 && share >= 0.75, label(`${peak.name} (${x}, ${y}) is ${[r, g, b, a]}, not mostly accent`));
      }
    }
  }
});

test('edges are smoothed by coverage: partial alpha at the corners, blended colours along the wave', () => {
  for (const size of sizes) {
    const image = decodePng(readCommitted(`icon-${size}.png`));
    let partlyTransparent = 0;
    let blended = 0;
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        const [r, g, b, a] = image.pixel(x, y);
        const where = `${size} px, pixel (${x}, ${y})`;
        if (a === 0) continue;
        if (a < 255) {
          // Only the tile's outline is see-through; the wave stays clear of it.
          partlyTransparent++;
          assert.deepEqual([r, g, b], tile, `${where}: a see-through pixel that is not the tile colour`);
          continue;
        }
        // Every opaque pixel is the tile, the accent or a mix of the two in
        // one proportion for all three channels.
        const share = [r, g, b].map((c, i) => (c - tile[i]) / (accent[i] - tile[i]));
        assert.ok(share.every((s) => s >= 0 && s <= 1), `${where}: colour ${[r, g, b]} outside tile..accent`);
        assert.ok(Math.max(...share) - Math.min(...share) < 0.02, `${where}: colour ${[r, g, b]} is not a tile/accent mix`);
        if (share[1] > 0.02 && share[1] < 0.98) blended++;
      }
    }
    assert.ok(partlyTransparent >= 4, `${size} px: only ${partlyTransparent} partly transparent pixels at the corners`);
    assert.ok(blended >= 8, `${size} px: only ${blended} blended pixels along the wave`);
  }
});
