// A playing page while its window is minimised. The Windows host then hides
// the view: the document reports itself hidden, fires "visibilitychange" and
// gets no animation frames until it is shown again. Here the document's
// visibility is switched by the test's switch and the browser window is
// minimised at the same time, which stops the frames as a hidden view's are
// stopped. Time is read from the audio clock and the page's own repaints.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, load, newPage } from './support/browser.mjs';
import { audioShims } from './support/audio-shims.mjs';
import { canvasRecorder, drawCount, readWave, visibilitySwitch } from './support/waves.mjs';
import { clickToggle, readTransport, waitForBadge, waitForTransportIdle } from './support/session.mjs';

const step = 0.014;

let browser;
let page;
let consoleErrors;
let windows;
let windowId;

before(async () => {
  browser = await launchBrowser();
  let context;
  ({ context, page, consoleErrors } = await newPage(browser, { initScripts: [canvasRecorder, visibilitySwitch, audioShims] }));
  await load(page);
  windows = await context.newCDPSession(page);
  ({ windowId } = await windows.send('Browser.getWindowForTarget'));
});
after(async () => {
  await browser?.close();
});

async function hide() {
  await windows.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
  await page.evaluate(() => window.__setHidden(true));
}

async function show() {
  await windows.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } });
  await page.evaluate(() => window.__setHidden(false));
}

// Waits on timers, not animation frames: a hidden page gets none.
const every = { polling: 50, timeout: 30_000 };

function audioClock() {
  return page.evaluate(() => window.__audio.context().currentTime);
}

// Lets the audio clock run on by `seconds`, watched from a timer.
async function waitOnAudioClock(seconds) {
  const from = await audioClock();
  await page.waitForFunction((until) => window.__audio.context().currentTime >= until, from + seconds, every);
}

// The output as it is right now: the audio context, the master and filter
// settings, and the level at the analyser in dBFS.
function sound() {
  return page.evaluate(() => {
    const rig = window.__audio.rig();
    const samples = new Float32Array(rig.analyser.fftSize);
    rig.analyser.getFloatTimeDomainData(samples);
    const rms = Math.sqrt(samples.reduce((sum, s) => sum + s * s, 0) / samples.length);
    return {
      state: window.__audio.context().state,
      master: rig.master.gain.value,
      cutoff: rig.filter.frequency.value,
      level: 20 * Math.log10(rms),
    };
  });
}

// The repaint that came right after the `count`th one, with the canvas's size.
function drawAfter(count) {
  return page.evaluate((count) => {
    const { draws, total } = window.__waves;
    const canvas = document.getElementById('sound-visual');
    const draw = draws[draws.length - (total - count)];
    return { ...draw, w: canvas.clientWidth, h: canvas.clientHeight };
  }, count);
}

// "mm:ss" in seconds.
const seconds = (text) => {
  const [minutes, rest] = text.split(':').map(Number);
  return minutes * 60 + rest;
};

describe('a playing session, minimised and restored', () => {
  before(async () => {
    await page.selectOption('#duration', '300');
    await clickToggle(page);
    await page.waitForFunction(() => document.getElementById('level-value').textContent.endsWith(' dBFS'), null, every);
  });

  test('plays on unchanged while the waves stand still, and they go on by one step on return', async () => {
    // The controls reach their values along 40 ms curves: half a second
    // after they were set they stand still, to a part in 100,000.
    await waitOnAudioClock(0.5);
    const before = await sound();
    const transportBefore = await readTransport(page);
    const clockBefore = await audioClock();
    await hide();
    const calls = await page.evaluate(() => window.__audio.calls.length);
    const hiddenAt = await drawCount(page);
    const lastShown = await drawAfter(hiddenAt - 1);

    await waitOnAudioClock(2);
    const during = await sound();
    assert.equal(during.state, 'running', 'the audio context stopped while hidden');
    const same = (a, b) => Math.abs(a - b) <= 1e-4 * Math.abs(b);
    assert.ok(same(during.master, before.master), `the volume moved while hidden: ${before.master} to ${during.master}`);
    assert.ok(same(during.cutoff, before.cutoff), `the tone moved while hidden: ${before.cutoff} to ${during.cutoff}`);
    // Brown noise at Volume 20 lies near −57 dBFS; a block of it varies by a few dB.
    assert.ok(Math.abs(during.level - before.level) < 10, `level ${during.level} dBFS while hidden, ${before.level} before`);
    assert.equal(await page.evaluate(() => window.__audio.calls.length), calls, 'the transport was called while hidden');
    assert.equal(await drawCount(page), hiddenAt, 'the waves were repainted while hidden');

    await show();
    await page.waitForFunction((count) => window.__waves.total > count, hiddenAt, every);
    const first = await drawAfter(hiddenAt);
    const moved = readWave(first).phase - readWave(lastShown).phase;
    assert.ok(Math.abs(moved - step) < 1e-6, `the waves moved ${moved} on return, expected one step of ${step}`);

    // The countdown went on with the audio clock, and the meter reads the sound now.
    await page.waitForFunction((count) => window.__audio.tick > count, await page.evaluate(() => window.__audio.tick), every);
    const transport = await readTransport(page);
    const elapsed = (await audioClock()) - clockBefore;
    const counted = seconds(transportBefore.countdown) - seconds(transport.countdown);
    assert.ok(Math.abs(counted - elapsed) <= 1.5, `the countdown moved ${counted} s while the audio clock moved ${elapsed.toFixed(2)} s`);
    assert.equal(transport.badge, 'PLAYING');
    const level = Number.parseFloat(transport.level);
    const now = await sound();
    assert.ok(Math.abs(level - now.level) < 10, `the meter reads ${transport.level} with the output at ${now.level.toFixed(1)} dBFS`);
  });

  test('a session that ends while hidden shows its end on return', async () => {
    await hide();
    await page.evaluate(() => window.__audio.shift(window.__audio.rig().timer.remaining() - 1));
    // The fade and the end run on the audio clock, which stops when the
    // page suspends its context at the end.
    await page.waitForFunction(() => window.__audio.context().state === 'suspended', null, every);
    const hiddenDraws = await drawCount(page);
    await show();
    await waitForBadge(page, 'COMPLETE');
    await waitForTransportIdle(page);
    const transport = await readTransport(page);
    assert.deepEqual(
      { badge: transport.badge, status: transport.status, countdown: transport.countdown, level: transport.level, toggle: transport.toggle },
      { badge: 'COMPLETE', status: 'Session complete · audio faded out', countdown: '00:00', level: 'Silent', toggle: 'Play session' },
    );
    await page.waitForFunction((count) => window.__waves.total > count, hiddenDraws, every);
    assert.deepEqual(consoleErrors, []);
  });
});
