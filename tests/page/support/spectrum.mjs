// A plain radix-2 FFT and a block-averaged power spectrum (Welch: Hann window,
// half-overlapping blocks), written for the tests so they depend on nothing.

const twiddles = new Map();

// cos and sin of −2πk/n for k < n/2, computed once per size.
function twiddlesFor(n) {
  if (!twiddles.has(n)) {
    const cos = new Float64Array(n / 2);
    const sin = new Float64Array(n / 2);
    for (let k = 0; k < n / 2; k++) {
      cos[k] = Math.cos((-2 * Math.PI * k) / n);
      sin[k] = Math.sin((-2 * Math.PI * k) / n);
    }
    twiddles.set(n, { cos, sin });
  }
  return twiddles.get(n);
}

// In-place FFT of a complex signal held as two arrays; size a power of two.
export function fft(re, im) {
  const n = re.length;
  const { cos, sin } = twiddlesFor(n);
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      let t = re[i];
      re[i] = re[j];
      re[j] = t;
      t = im[i];
      im[i] = im[j];
      im[j] = t;
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const half = size >> 1;
    const stride = n / size;
    for (let start = 0; start < n; start += size) {
      for (let k = 0; k < half; k++) {
        const wr = cos[k * stride];
        const wi = sin[k * stride];
        const a = start + k;
        const b = a + half;
        const tr = re[b] * wr - im[b] * wi;
        const ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
}

// Mean power per frequency bin (bins 0 … blockSize/2) over half-overlapping
// Hann-windowed blocks of `signal`.
export function powerSpectrum(signal, blockSize) {
  const window = Float64Array.from({ length: blockSize }, (_, i) => 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / blockSize));
  const power = new Float64Array(blockSize / 2 + 1);
  const re = new Float64Array(blockSize);
  const im = new Float64Array(blockSize);
  let blocks = 0;
  for (let start = 0; start + blockSize <= signal.length; start += blockSize / 2) {
    for (let i = 0; i < blockSize; i++) re[i] = signal[start + i] * window[i];
    im.fill(0);
    fft(re, im);
    for (let k = 0; k < power.length; k++) power[k] += re[k] * re[k] + im[k] * im[k];
    blocks++;
  }
  for (let k = 0; k < power.length; k++) power[k] /= blocks;
  return power;
}

// Level in dB of the mean power of each band [low, high) in hertz.
export function bandLevels(power, blockSize, sampleRate, bands) {
  const binWidth = sampleRate / blockSize;
  return bands.map(([low, high]) => {
    let sum = 0;
    let count = 0;
    for (let k = Math.ceil(low / binWidth); k * binWidth < high; k++) {
      sum += power[k];
      count++;
    }
    return 10 * Math.log10(sum / count);
  });
}

// Bands of `fraction` octave centred on centre × 2^(k·fraction), from `from` to `to` hertz.
export function octaveBands(from, to, fraction) {
  const bands = [];
  for (let centre = from; centre <= to * 1.0001; centre *= 2 ** fraction) {
    bands.push([centre * 2 ** (-fraction / 2), centre * 2 ** (fraction / 2), centre]);
  }
  return bands;
}
