// How much noise() costs over the randomness it needs: for each kind, the time
// to synthesise one 12-second channel at 48 kHz divided by the time of a bare
// loop drawing as many Math.random values into a Float32Array. Measured side by
// side in Node (page/sound-engine.js as a module) and in Chromium (the joined
// page). The goal is at most 1.5; this prints, it never fails.
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { launchBrowser, load, newPage, pageDir, pageUrl } from '../tests/page/support/browser.mjs';

const rounds = 40;

// Runs where it is called (Node or the page): the best time of each subject
// over interleaved rounds, so both see the same machine load.
function measure(rounds) {
  const length = 12 * 48000;
  const kinds = ['white', 'pink', 'brown', 'surf'];
  const bare = () => {
    const data = new Float32Array(length);
    for (let i = 0; i < length; i++) data[i] = Math.random();
    return data;
  };
  const subjects = { bare, ...Object.fromEntries(kinds.map((kind) => [kind, () => SoundLab.noise(kind, length, 48000)])) };
  const best = Object.fromEntries(Object.keys(subjects).map((name) => [name, Infinity]));
  let sink = 0;
  for (let round = 0; round < rounds; round++) {
    for (const [name, run] of Object.entries(subjects)) {
      const start = performance.now();
      sink += run()[length >> 1];
      best[name] = Math.min(best[name], performance.now() - start);
    }
  }
  return { bareMs: best.bare, ratios: Object.fromEntries(kinds.map((kind) => [kind, best[kind] / best.bare])), sink };
}

globalThis.SoundLab = createRequire(import.meta.url)(join(pageDir, 'sound-engine.js'));
const node = measure(rounds);

const browser = await launchBrowser();
let chromium;
try {
  const { page } = await newPage(browser);
  await load(page, pageUrl);
  chromium = await page.evaluate(measure, rounds);
} finally {
  await browser.close();
}

const cell = (value) => value.toFixed(2).padStart(10);
console.log(`noise(kind, 12 s at 48 kHz) ÷ bare Math.random loop, best of ${rounds} interleaved rounds; goal ≤ 1.5`);
console.log(`${'kind'.padEnd(8)}${'node'.padStart(10)}${'chromium'.padStart(10)}`);
for (const kind of Object.keys(node.ratios)) {
  console.log(`${kind.padEnd(8)}${cell(node.ratios[kind])}${cell(chromium.ratios[kind])}`);
}
console.log(`${'bare ms'.padEnd(8)}${cell(node.bareMs)}${cell(chromium.bareMs)}`);
