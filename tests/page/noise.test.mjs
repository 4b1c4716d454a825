// Noise synthesis as plain numbers: the sound engine loaded as a CommonJS module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { seededRandom } from './support/seeded-random.mjs';

const SoundLab = createRequire(import.meta.url)('../../page/sound-engine.js');
const { noise } = SoundLab;
const clip = Math.fround(0.9);

// A source that returns `values` in turn and counts its calls.
function sequence(values) {
  const source = () => values[source.calls++ % values.length];
  source.calls = 0;
  return source;
}

// random() of 0.75 is w = 0.5; 0.5 is w = 0; `impulses` maps sample index → random value.
function impulseSource(impulses) {
  let i = 0;
  return () => impulses[i++] ?? 0.5;
}

function rms(data) {
  let sum = 0;
  for (const x of data) sum += x * x;
  return Math.sqrt(sum / data.length);
}

function correlation(a, b) {
  let ab = 0;
  let aa = 0;
  let bb = 0;
  for (let i = 0; i < a.length; i++) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return ab / Math.sqrt(aa * bb);
}

const kinds = ['white', 'pink', 'brown', 'surf'];

test('the script publishes noise, SessionTimer and createRig, in that order, as the module', () => {
  assert.deepEqual(Object.keys(SoundLab), ['noise', 'SessionTimer', 'createRig']);
  assert.equal(typeof SoundLab.SessionTimer, 'function');
  assert.equal(globalThis.SoundLab, undefined, 'a module must not also leak a global');
});

test('a global module object, as a vm context gives one, takes the API instead of SoundLab', () => {
  const source = readFileSync(new URL('../../page/sound-engine.js', import.meta.url), 'utf8');
  const context = vm.createContext({ module: { exports: {} } });
  vm.runInContext(source, context);
  const published = vm.runInContext('module.exports', context);
  assert.deepEqual(Object.keys(published), ['noise', 'SessionTimer', 'createRig']);
  assert.equal(typeof published.noise, 'function');
  assert.equal(vm.runInContext('typeof SoundLab', context), 'undefined', 'the module must not also leak a global');
  assert.equal(published.noise('white', 4, 100, () => 0.75).length, 4, 'the published noise must work');

  const bare = vm.createContext({});
  vm.runInContext(source, bare);
  assert.deepEqual(Array.from(vm.runInContext('Object.keys(SoundLab)', bare)), ['noise', 'SessionTimer', 'createRig'],
    'without a module object the API lands on the global as SoundLab');
});

test('worked case: white, length 5, rate 100, randoms 0.75 0.75 0.25 0.75 0.75', () => {
  const data = noise('white', 5, 100, sequence([0.75, 0.75, 0.25, 0.75, 0.75]));
  assert.ok(data instanceof Float32Array);
  const rounded = Array.from(data, (x) => Number(x.toFixed(4)) + 0);
  assert.deepEqual(rounded, [0, 0.2324, -0.2324, 0.2324, 0]);
  assert.equal(data[1], Math.fround(0.18 * Math.sqrt(5 / 3)));
});

test('random is called exactly once per sample, for every kind and length', () => {
  for (const type of [...kinds, 'other']) {
    for (const length of [0, 1, 2, 5, 1000]) {
      const source = sequence([0.1, 0.9, 0.4]);
      const data = noise(type, length, 48000, source);
      assert.equal(data.length, length);
      assert.equal(source.calls, length, `${type} × ${length}`);
    }
  }
});

test('lengths 0, 1 and 2 are all fade ends: empty or zeros, never NaN', () => {
  for (const type of kinds) {
    assert.deepEqual(Array.from(noise(type, 0, 48000, sequence([0.9]))), []);
    for (const length of [1, 2]) {
      const data = noise(type, length, 48000, sequence([0.9, 0.1]));
      assert.deepEqual(Array.from(data, (x) => x + 0), new Array(length).fill(0), `${type} × ${length}`);
    }
  }
});

test('a constant 0.5 source (w = 0) gives zeros without NaN for every kind', () => {
  for (const type of kinds) {
    const data = noise(type, 4800, 48000, () => 0.5);
    assert.ok(
      data.every((x) => x === 0),
      `${type} must be silent`,
    );
  }
});

test('the edge fades last 10 ms and ramp linearly from and to exactly 0', () => {
  // With a constant w the output is proportional to the fade itself.
  const cases = [
    { rate: 1000, length: 40, fade: (i) => Math.min(1, i / 10, (39 - i) / 10) },
    { rate: 250, length: 12, fade: (i) => [0, 0.4, 0.8, 1, 1, 1, 1, 1, 1, 0.8, 0.4, 0][i] },
    // length − 1 < 2F: a triangle that never reaches full level (F = 3 here).
    { rate: 300, length: 5, fade: (i) => [0, 1 / 3, 2 / 3, 1 / 3, 0][i] },
  ];
  for (const { rate, length, fade } of cases) {
    const data = noise('white', length, rate, () => 0.75);
    const expected = Array.from({ length }, (_, i) => fade(i));
    const level = 0.18 / rms(expected);
    for (let i = 0; i < length; i++) {
      assert.ok(Math.abs(data[i] - level * expected[i]) < 1e-6, `rate ${rate}, sample ${i}: ${data[i]} ≠ ${level * expected[i]}`);
    }
    assert.ok(Math.abs(rms(data) - 0.18) < 1e-6, `rate ${rate}: RMS ${rms(data)}`);
  }
});

test('only the exact strings white, brown and surf leave the pink formula', () => {
  const pink = noise('pink', 4800, 48000, seededRandom(7));
  for (const type of ['', 'Pink', 'WHITE', 'Brown', 'Surf', ' white', 'noise', undefined, null, 42]) {
    assert.deepEqual(noise(type, 4800, 48000, seededRandom(7)), pink, `${String(type)} must be pink`);
  }
  for (const type of ['white', 'brown', 'surf']) {
    assert.notDeepEqual(noise(type, 4800, 48000, seededRandom(7)), pink, `${type} must not be pink`);
  }
});

// The response to one white sample, w = 0.5 at `at`, with w = 0 everywhere
// else: each kind's filter shows itself, up to the level step and the clip.
function impulseResponse(type, length, at) {
  return noise(type, length, 1000, impulseSource({ [at]: 0.75 }));
}

test('pink, brown and white answer one impulse with their published filters', () => {
  const pinkShape = (j) =>
    0.099046 * 0.99765 ** j + 0.2965164 * 0.963 ** j + 1.0526913 * 0.57 ** j + (j === 0 ? 0.1848 : 0);
  const brownShape = (j) => (0.02 / 1.02) * (1 / 1.02) ** j;
  const length = 3000;
  const at = 50;
  for (const [type, shape] of [
    ['pink', pinkShape],
    ['brown', brownShape],
  ]) {
    const data = impulseResponse(type, length, at);
    for (let i = 0; i < at; i++) assert.equal(data[i], 0, `${type}: nothing before the impulse (sample ${i})`);
    // The level step is one factor; measure it far in the tail, where nothing is clipped.
    const tail = 200;
    const scale = data[at + tail] / shape(tail);
    let clipped = 0;
    for (let j = 0; at + j < length - 11; j++) {
      const expected = scale * shape(j);
      if (expected > 0.9 * (1 + 1e-6)) {
        assert.equal(data[at + j], clip, `${type}: sample ${j} after the impulse must be clipped at 0.9`);
        clipped++;
      } else if (expected < 0.9 * (1 - 1e-6)) {
        assert.ok(
          Math.abs(data[at + j] - expected) <= 1e-6 * expected + 1e-9,
          `${type}: sample ${j} after the impulse is ${data[at + j]}, expected ${expected}`,
        );
      }
    }
    assert.ok(clipped > 0, `${type}: the impulse's head stands above 0.9`);
  }

  // White passes the impulse alone; brought to RMS 0.18 it stands far above the clip.
  const white = impulseResponse('white', length, at);
  assert.equal(white[at], clip);
  assert.equal(
    white.filter((x) => x !== 0).length,
    1,
  );
  const negative = noise('white', length, 1000, impulseSource({ [at]: 0.25 }));
  assert.equal(negative[at], -clip);
});

test('pink follows the economy filter sample by sample, its direct term included', () => {
  // The filter written out term by term, on a seeded source, nothing clipped.
  const length = 9600;
  const random = seededRandom(21);
  const expected = new Float64Array(length);
  let b0 = 0;
  let b1 = 0;
  let b2 = 0;
  for (let i = 0; i < length; i++) {
    const w = random() * 2 - 1;
    b0 = 0.99765 * b0 + w * 0.099046;
    b1 = 0.963 * b1 + w * 0.2965164;
    b2 = 0.57 * b2 + w * 1.0526913;
    expected[i] = (b0 + b1 + b2 + w * 0.1848) * Math.min(1, i / 480, (length - i - 1) / 480);
  }
  const data = noise('pink', length, 48000, seededRandom(21));
  const scale = 0.18 / rms(expected);
  for (let i = 0; i < length; i++) {
    assert.ok(Math.abs(data[i] - expected[i] * scale) < 2e-7, `sample ${i}: ${data[i]} ≠ ${expected[i] * scale}`);
  }
});

test('surf is pink shaped by one swell: factor 0.3 at the ends, 1 in the middle', () => {
  const length = 48000;
  const pink = noise('pink', length, 48000, seededRandom(11));
  const surf = noise('surf', length, 48000, seededRandom(11));
  const swell = (i) => {
    const c = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / length);
    return 0.3 + 0.7 * c ** 1.5;
  };
  assert.equal(swell(0), 0.3);
  assert.equal(swell(length / 2), 1);
  // Where neither is clipped nor too small to divide, surf / (pink × swell) is one constant.
  const ratios = [];
  for (let i = 480; i < length - 480; i++) {
    if (Math.abs(pink[i]) > 0.05 && Math.abs(surf[i]) < 0.89) ratios.push({ i, ratio: surf[i] / (pink[i] * swell(i)) });
  }
  assert.ok(ratios.length > length / 2);
  const constant = ratios[0].ratio;
  for (const { i, ratio } of ratios) {
    assert.ok(Math.abs(ratio / constant - 1) < 1e-5, `sample ${i}: the swell is off by ${ratio / constant - 1}`);
  }
  // The level step measures the swelled buffer, so surf's middle is louder than pink's.
  const middle = (data) => rms(data.subarray(length / 2 - 2400, length / 2 + 2400));
  assert.ok(middle(surf) > middle(pink) * 1.3);
});

test('a seeded source reproduces a buffer; the default source never repeats it', () => {
  for (const type of kinds) {
    assert.deepEqual(noise(type, 48000, 48000, seededRandom(3)), noise(type, 48000, 48000, seededRandom(3)));
    const a = noise(type, 480000, 48000);
    const b = noise(type, 480000, 48000);
    assert.notDeepEqual(a, b);
    const r = correlation(a, b);
    assert.ok(Math.abs(r) < 0.1, `${type}: two default buffers correlate by ${r}`);
  }
});

test('12 s at 48 kHz: ends exactly 0, nothing above 0.9, RMS 0.18 unless clipped', () => {
  const length = 12 * 48000;
  for (const type of kinds) {
    for (const random of [seededRandom(5), undefined]) {
      const data = noise(type, length, 48000, random);
      assert.ok(data[0] === 0 && data[length - 1] === 0, `${type}: a loop seam must pass through 0`);
      let peak = 0;
      for (const x of data) peak = Math.max(peak, Math.abs(x));
      assert.ok(peak <= clip, `${type}: peak ${peak}`);
      const level = rms(data);
      if (peak < clip) assert.ok(Math.abs(level - 0.18) < 1e-6, `${type}: RMS ${level}`);
      else assert.ok(level <= 0.18 + 1e-6, `${type}: clipped, yet RMS ${level}`);
      if (random !== undefined && type !== 'surf') assert.ok(peak < clip, `${type}: not expected to clip`);
      if (random !== undefined && type === 'surf') assert.equal(peak, clip, 'the loud middle of the swell reaches the clip');
    }
  }
});
