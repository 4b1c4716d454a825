// The page in Chromium: how busy it keeps the main thread while it plays, and
// how long the first "Play session" takes against the synthesis of the noise it
// has to make first. Prints ratios measured side by side; asserts nothing.
import { chromium } from 'playwright-core';
import { pathToFileURL } from 'node:url';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const pageUrl = pathToFileURL(process.env.TOVMERE_PAGE ?? join(repo, 'build/linux/page/tovmere.html')).href;

// Stamps, on the page's own clock, the first press of the transport button and
// the moment the badge first reads "PLAYING".
const playStamps = `(() => {
  const stamps = {};
  Object.defineProperty(window, '__playStamps', { value: stamps });
  addEventListener('click', (event) => {
    if (stamps.click === undefined && event.target.id === 'audio-toggle') stamps.click = performance.now();
  }, true);
  document.addEventListener('DOMContentLoaded', () => {
    const badge = document.getElementById('play-badge');
    new MutationObserver(() => {
      if (stamps.playing === undefined && badge.textContent === 'PLAYING') stamps.playing = performance.now();
    }).observe(badge, { childList: true, characterData: true, subtree: true });
  });
})();`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percent = (share) => `${(share * 100).toFixed(2)} %`;

const browser = await chromium.launch({
  executablePath: process.env.TOVMERE_CHROMIUM ?? '/usr/lib/chromium/chromium',
  headless: true,
  args: ['--autoplay-policy=no-user-gesture-required'],
});
try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  await context.route((url) => !['file:', 'data:'].includes(url.protocol), (route) => route.abort());
  await context.addInitScript(playStamps);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');

  // Main-thread busy time as a share of wall time, from the renderer's own
  // totals, with the part spent in script and in style and layout.
  async function busyShare(seconds) {
    const read = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const value = (name) => metrics.find((metric) => metric.name === name).value;
      return {
        task: value('TaskDuration'),
        script: value('ScriptDuration'),
        layout: value('LayoutDuration') + value('RecalcStyleDuration'),
        at: value('Timestamp'),
      };
    };
    const start = await read();
    await page.waitForTimeout(seconds * 1000);
    const end = await read();
    const share = (key) => (end[key] - start[key]) / (end.at - start.at);
    return { task: share('task'), script: share('script'), layout: share('layout') };
  }

  // First play, three times on a fresh page each: click to "PLAYING", and in the
  // same page the synthesis the first play has to do (one 12 s brown channel by
  // `SoundLab.noise`, and the whole two-channel background buffer), median of five.
  const runs = [];
  for (let run = 0; run < 3; run++) {
    await page.goto(pageUrl, { waitUntil: 'load' });
    await page.click('#audio-toggle');
    await page.waitForFunction(() => window.__playStamps.playing !== undefined);
    const toPlaying = await page.evaluate(() => window.__playStamps.playing - window.__playStamps.click);
    await page.click('#audio-stop');
    await page.waitForFunction(() => document.getElementById('play-badge').textContent === 'READY');
    const synthesis = await page.evaluate(async () => {
      const probe = new AudioContext();
      const rate = probe.sampleRate;
      await probe.close();
      const length = rate * 12;
      const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
      const time = (work) => {
        const started = performance.now();
        work();
        return performance.now() - started;
      };
      const channels = [];
      const buffers = [];
      for (let i = 0; i < 5; i++) {
        channels.push(time(() => SoundLab.noise('brown', length, rate)));
        buffers.push(
          time(() => {
            const buffer = new AudioBuffer({ numberOfChannels: 2, length, sampleRate: rate });
            for (let c = 0; c < 2; c++) buffer.copyToChannel(SoundLab.noise('brown', length, rate), c);
          }),
        );
      }
      const channel = median(channels);
      const wholeBuffer = median(buffers);
      return { rate, channel, wholeBuffer };
    });
    runs.push({ toPlaying, ...synthesis });
  }
  const toPlaying = median(runs.map((r) => r.toPlaying));
  const channel = median(runs.map((r) => r.channel));
  const wholeBuffer = median(runs.map((r) => r.wholeBuffer));
  console.log(`first play, median of ${runs.length} fresh pages at ${runs[0].rate} Hz:`);
  console.log(`  click → "PLAYING"                          ${toPlaying.toFixed(1)} ms`);
  console.log(`  SoundLab.noise, one 12 s channel          ${channel.toFixed(1)} ms`);
  console.log(`  one background buffer (two channels)      ${wholeBuffer.toFixed(1)} ms`);
  console.log(`  ratio to one background buffer            ${(toPlaying / wholeBuffer).toFixed(2)}   (goal ≤ 1.3)`);
  console.log(`  ratio to one noise channel                ${(toPlaying / channel).toFixed(2)}`);

  // Main thread while playing, beside the same page with the waves paused and
  // with no sound, so that each part's share shows.
  await page.goto(pageUrl, { waitUntil: 'load' });
  const phases = [];
  phases.push(['not playing, waves moving', await busyShare(5)]);
  await page.click('#motion');
  phases.push(['not playing, motion paused', await busyShare(5)]);
  await page.click('#audio-toggle');
  await page.waitForFunction(() => document.getElementById('play-badge').textContent === 'PLAYING');
  phases.push(['playing, motion paused', await busyShare(5)]);
  await page.click('#motion');
  const playing = await busyShare(10);
  phases.unshift(['playing 10 s, waves moving', playing]);
  await page.click('#audio-stop');
  console.log('main thread busy time as a share of wall time (script, style and layout within it):');
  for (const [name, share] of phases) {
    const goal = share === playing ? '   (goal ≤ 2 %)' : '';
    console.log(
      `  ${name.padEnd(30)} ${percent(share.task).padStart(8)}  ` +
        `(script ${percent(share.script)}, style and layout ${percent(share.layout)})${goal}`,
    );
  }
  const [, atRest] = phases.find(([name]) => name === 'not playing, waves moving');
  const [, stillPlaying] = phases.find(([name]) => name === 'playing, motion paused');
  console.log(`  playing ÷ not playing, both with waves  ${(playing.task / atRest.task).toFixed(2)}`);
  console.log(`  waves moving ÷ paused, both playing     ${(playing.task / stillPlaying.task).toFixed(2)}`);
} finally {
  await browser.close();
}
