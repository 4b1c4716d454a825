// What a listener hears of each noise kind: its spectrum over long seeded
// buffers at 48 kHz, measured with a plain FFT averaged over blocks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { bandLevels, fft, octaveBands, powerSpectrum } from './support/spectrum.mjs';
import { seededRandom } from './support/seeded-random.mjs';

const { noise } = createRequire(import.meta.url)('../../page/sound-engine.js');
const rate = 48000;
const length = 1 << 21; // about 44 s
const blockSize = 1 << 16; // 0.73 Hz bins, so the 20 Hz band still holds several
const seed = 2024;

const spectra = new Map();
function spectrumOf(type) {
  if (!spectra.has(type)) spectra.set(type, powerSpectrum(noise(type, length, rate, seededRandom(seed)), blockSize));
  return spectra.get(type);
}

// Deviations in dB from the line of `slope` dB per octave through the bands,
// placed where it fits best (half-way between the extremes).
function deviationsFromLine(levels, bands, slope) {
  const residual = levels.map((level, k) => level - slope * Math.log2(bands[k][2]));
  const middle = (Math.max(...residual) + Math.min(...residual)) / 2;
  return residual.map((r) => r - middle);
}

function describe(deviations, bands) {
  return deviations.map((d, k) => `${Math.round(bands[k][2])} Hz ${d.toFixed(2)}`).join(', ');
}

test('the measuring FFT finds a known sine in its own bin', () => {
  const n = 1024;
  const re = Float64Array.from({ length: n }, (_, i) => Math.cos((2 * Math.PI * 37 * i) / n));
  const im = new Float64Array(n);
  fft(re, im);
  assert.ok(Math.abs(re[37] - n / 2) < 1e-9 && Math.abs(re[n - 37] - n / 2) < 1e-9);
  for (let k = 0; k < n; k++) if (k !== 37 && k !== n - 37) assert.ok(Math.hypot(re[k], im[k]) < 1e-9);
});

test('white noise is flat within ±1 dB from 20 Hz to 20 kHz', () => {
  const bands = octaveBands(20, 20000, 1 / 3);
  const deviations = deviationsFromLine(bandLevels(spectrumOf('white'), blockSize, rate, bands), bands, 0);
  assert.ok(
    deviations.every((d) => Math.abs(d) <= 1),
    describe(deviations, bands),
  );
});

test('pink noise falls 3 dB per octave within ±0.6 dB from 20 Hz to 20 kHz', () => {
  // Pink is filtered from the very white noise above (same seed), so dividing
  // by that white spectrum takes this draw's chance ripple out and leaves the
  // filter's own slope; its published accuracy is about ±0.5 dB.
  const bands = octaveBands(20, 20000, 1 / 3);
  const pink = bandLevels(spectrumOf('pink'), blockSize, rate, bands);
  const white = bandLevels(spectrumOf('white'), blockSize, rate, bands);
  const deviations = deviationsFromLine(
    pink.map((level, k) => level - white[k]),
    bands,
    -10 * Math.log10(2),
  );
  assert.ok(
    deviations.every((d) => Math.abs(d) <= 0.6),
    describe(deviations, bands),
  );
});

test('brown noise falls 6 ± 0.5 dB per octave from 1 kHz to 8 kHz', () => {
  // Towards the top octave the leaky integrator flattens (8 to 16 kHz falls
  // only about 4.8 dB at 48 kHz), so the claim is held from 1 to 8 kHz.
  const bands = octaveBands(1000, 8000, 1 / 3).filter((_, k) => k % 3 === 0);
  const levels = bandLevels(spectrumOf('brown'), blockSize, rate, bands);
  for (let k = 1; k < levels.length; k++) {
    const fall = levels[k - 1] - levels[k];
    assert.ok(Math.abs(fall - 6) <= 0.5, `${Math.round(bands[k - 1][2])} → ${Math.round(bands[k][2])} Hz falls ${fall.toFixed(2)} dB`);
  }
});

test('every kind starts and ends exactly at 0, so the loop seam has no step', () => {
  for (const type of ['white', 'pink', 'brown', 'surf']) {
    for (const size of [12 * rate, 12 * 44100, 1000]) {
      const data = noise(type, size, rate);
      assert.equal(data[0] + 0, 0, `${type}: first sample`);
      assert.equal(data[size - 1] + 0, 0, `${type}: last sample`);
      // Next to the seam the fade has barely begun: no audible step either side.
      assert.ok(Math.abs(data[1]) < 0.01 && Math.abs(data[size - 2]) < 0.01, `${type}: a step next to the seam`);
    }
  }
});
