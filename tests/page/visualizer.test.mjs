// The wave canvas: motion button and reduced-motion preference, the frame
// clock, the drawing surface and the waves' points, and their energy.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, newPage, load } from './support/browser.mjs';
import {
  canvasRecorder,
  visibilitySwitch,
  lastDraw,
  drawCount,
  readWave,
  sizeCanvas,
  waitForDrawAtWidth,
} from './support/waves.mjs';

const step = 0.014;
const near = (actual, expected, message, tolerance = 1e-6) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${message}: ${actual}, expected ${expected}`);

function motionButton(page) {
  return page.evaluate(() => {
    const button = document.getElementById('motion');
    return { text: button.textContent, pressed: button.getAttribute('aria-pressed') };
  });
}

// A page whose animation frames run only when the test moves its clock.
async function clockedPage(browser, options = {}) {
  const opened = await newPage(browser, { ...options, initScripts: [canvasRecorder, visibilitySwitch] });
  await opened.page.clock.install({ time: 0 });
  await load(opened.page);
  await opened.page.clock.pauseAt(10_000);
  return opened;
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

describe('with the clock in the test’s hands', () => {
  let page;
  let consoleErrors;
  before(async () => {
    ({ page, consoleErrors } = await clockedPage(browser));
    await sizeCanvas(page, 240, 100);
    await waitForDrawAtWidth(page, 240);
  });
  after(() => assert.deepEqual(consoleErrors, [], 'the page logged errors'));

  test('starts moving, with "Pause motion" not pressed', async () => {
    assert.deepEqual(await motionButton(page), { text: 'Pause motion', pressed: 'false' });
    const start = readWave(await lastDraw(page));
    await page.clock.runFor(500);
    const later = readWave(await lastDraw(page));
    assert.ok(later.phase > start.phase, 'the waves did not move');
  });

  test('counts a frame at most every 50 ms and advances the phase by 0.014 each', async () => {
    const start = await lastDraw(page);
    const first = readWave(start).phase;
    await page.clock.runFor(2000);
    const times = await page.evaluate((since) => window.__waves.draws.filter((d) => d.at > since).map((d) => d.at), start.at);
    // Frames come every 16 ms here, so each counted one is the first at least 50 ms after the last.
    for (let i = 1; i < times.length; i++) {
      const gap = times[i] - times[i - 1];
      assert.ok(gap >= 50 && gap < 50 + 16, `repaints ${gap} ms apart`);
    }
    assert.ok(times.length >= 25 && times.length <= 40, `${times.length} repaints in 2 s`);
    near(readWave(await lastDraw(page)).phase - first, times.length * step, 'phase after the counted frames');
  });

  test('paused waves stand still, yet a resize repaints them at the same phase', async () => {
    await page.click('#motion');
    assert.deepEqual(await motionButton(page), { text: 'Resume motion', pressed: 'true' });
    const still = await lastDraw(page);
    await page.clock.runFor(1000);
    assert.equal(await drawCount(page), still.count, 'a paused canvas was repainted by the clock');

    await sizeCanvas(page, 480, 120);
    await waitForDrawAtWidth(page, 480);
    const resized = await lastDraw(page);
    assert.equal(resized.h, 120);
    near(readWave(resized).phase, readWave(still).phase, 'phase after the resize');
    near(readWave(resized).amplitude, 0.19 * 120, 'amplitude at the new height', 1e-9);

    await page.click('#motion');
    assert.deepEqual(await motionButton(page), { text: 'Pause motion', pressed: 'false' });
    await page.clock.runFor(200);
    assert.ok(readWave(await lastDraw(page)).phase > readWave(resized).phase, 'resumed waves did not move');
    await sizeCanvas(page, 240, 100);
    await waitForDrawAtWidth(page, 240);
  });

  test('nothing moves while the document is hidden, and one step on return', async () => {
    await page.evaluate(() => window.__setHidden(true));
    const hidden = await lastDraw(page);
    await page.clock.runFor(3000);
    assert.equal(await drawCount(page), hidden.count, 'repainted while hidden');

    await page.evaluate(() => window.__setHidden(false));
    await page.clock.runFor(16);
    const back = await lastDraw(page);
    assert.equal(back.count, hidden.count + 1, 'the first frame after return was not counted at once');
    near(readWave(back).phase - readWave(hidden).phase, step, 'phase on return (no catching up)');
  });

  test('the surface is resized only when its rounded size changes', async () => {
    const before = await page.evaluate(() => window.__waves.surfaceSets);
    await page.clock.runFor(1000);
    assert.equal(await page.evaluate(() => window.__waves.surfaceSets), before, 'unchanged size was written again');
    await sizeCanvas(page, 264, null);
    await waitForDrawAtWidth(page, 264);
    assert.equal(await page.evaluate(() => window.__waves.surfaceSets), before + 2, 'width and height written once each');
    await sizeCanvas(page, 240, null);
    await waitForDrawAtWidth(page, 240);
  });

  test('each wave has a point every 3 px up to the width, pinned at 0.45·h at the ends', async () => {
    const cases = [
      { width: 300, points: 101, lastX: 300 },
      { width: 301, points: 101, lastX: 300 },
      { width: 302, points: 101, lastX: 300 },
      { width: 303, points: 102, lastX: 303 },
      { width: 30, points: 11, lastX: 30 },
    ];
    for (const { width, points, lastX } of cases) {
      await sizeCanvas(page, width, 100);
      await waitForDrawAtWidth(page, width);
      const draw = await lastDraw(page);
      assert.deepEqual(draw.clear, [0, 0, width, 100], `cleared area at width ${width}`);
      assert.equal(draw.waves.length, 3, `waves at width ${width}`);
      for (const [k, wave] of draw.waves.entries()) {
        assert.equal(wave.points.length, points, `points of wave ${k} at width ${width}`);
        assert.deepEqual(wave.points[0].slice(0, 2), [0, 45], `first point of wave ${k}`);
        assert.ok(wave.points.every(([x], i) => x === 3 * i), `x steps of wave ${k} at width ${width}`);
        assert.deepEqual(
          wave.points.map(([, , kind]) => kind),
          ['move', ...Array(points - 1).fill('line')],
          `path of wave ${k}`,
        );
        assert.equal(wave.points.at(-1)[0], lastX, `last x of wave ${k} at width ${width}`);
      }
      if (lastX === width) near(draw.waves[0].points.at(-1)[1], 45, 'right end on the middle line', 1e-9);
    }
    const { waves } = await lastDraw(page);
    const styles = [
      { color: '#cbff92', alpha: 0.7, width: 1.5 },
      { color: '#87d9ce', alpha: 0.58, width: 2.5 },
      { color: '#b9b3ef', alpha: 0.46, width: 1.5 },
    ];
    for (const [k, { color, alpha, width }] of styles.entries()) {
      assert.equal(waves[k].style.color, color, `colour of wave ${k}`);
      assert.equal(waves[k].style.width, width, `line width of wave ${k}`);
      near(waves[k].style.alpha, alpha, `opacity of wave ${k}`);
    }
    await sizeCanvas(page, 240, 100);
    await waitForDrawAtWidth(page, 240);
  });

  test('the waves are 1.2 rad apart and the opacity is back at 1 after a repaint', async () => {
    const draw = await lastDraw(page);
    const { phase } = readWave(draw);
    // Wave k at u = ½: 0.45h + sin(phase + 1.2k)·0.19h.
    for (let k = 0; k < 3; k++) {
      const middle = draw.waves[k].points.find(([x]) => x === 120)[1];
      near(middle, 45 + Math.sin(phase + 1.2 * k) * 19, `middle of wave ${k}`, 1e-9);
    }
    assert.equal(await page.evaluate(() => document.getElementById('sound-visual').getContext('2d').globalAlpha), 1);
  });

  test('a canvas 0 px wide draws nothing and fails nothing, and recovers', async () => {
    await sizeCanvas(page, 0, 100);
    await page.waitForFunction(() => window.__waves.draws.at(-1).clear?.[2] === 0);
    await page.clock.runFor(500);
    const draw = await lastDraw(page);
    assert.equal(await page.evaluate(() => document.getElementById('sound-visual').width), 0);
    for (const wave of draw.waves) {
      assert.equal(wave.points.length, 1);
      assert.ok(Number.isNaN(wave.points[0][1]), 'the one point at width 0 should have no coordinate');
    }
    await sizeCanvas(page, 240, 100);
    await waitForDrawAtWidth(page, 240);
    await page.clock.runFor(200);
    assert.equal((await lastDraw(page)).waves[0].points.length, 81);
  });

  test('amplitude at the middle is 0.19·h, plus 20 px times the spectrum’s mean energy', async () => {
    // A stand-in for the controller's player; the visualizer looks it up at each repaint.
    const cases = [
      { name: 'no player', player: 'absent', amplitude: 19 },
      { name: 'null spectrum', player: null, amplitude: 19 },
      { name: 'empty spectrum', player: [], amplitude: 19 },
      { name: 'silence', player: Array(128).fill(0), amplitude: 19 },
      { name: 'full spectrum', player: Array(128).fill(255), amplitude: 39 },
      { name: 'half energy', player: [0, 255, 0, 255], amplitude: 29 },
      { name: 'a quarter', player: [51, 51, 102, 51], amplitude: 19 + (20 * 63.75) / 255 },
    ];
    for (const { name, player, amplitude } of cases) {
      await page.evaluate((player) => {
        const stub =
          player === 'absent' ? undefined : { spectrum: () => (player === null ? null : Uint8Array.from(player)) };
        Object.defineProperty(window, 'NoisePlayer', { value: stub, configurable: true, writable: true });
      }, player);
      await page.clock.runFor(100);
      near(readWave(await lastDraw(page)).amplitude, amplitude, name, 1e-9);
    }
  });
});

describe('reduced-motion preference', () => {
  test('with the preference at start the button reads "Resume motion" and the waves stand still', async () => {
    const { page, context } = await clockedPage(browser, { contextOptions: { reducedMotion: 'reduce' } });
    try {
      assert.deepEqual(await motionButton(page), { text: 'Resume motion', pressed: 'true' });
      await sizeCanvas(page, 240, 100);
      await waitForDrawAtWidth(page, 240);
      const first = await lastDraw(page);
      await page.clock.runFor(1000);
      const later = await lastDraw(page);
      assert.equal(later.count, first.count, 'the clock repainted still waves');
      near(readWave(later).phase, 0, 'phase of the first picture');
      await page.click('#motion');
      assert.deepEqual(await motionButton(page), { text: 'Pause motion', pressed: 'false' });
      await page.clock.runFor(200);
      assert.ok((await drawCount(page)) > later.count + 1, 'a click did not resume motion under the preference');
    } finally {
      await context.close();
    }
  });

  test('a change of the preference at run time overrides what was clicked', async () => {
    const { page, context } = await clockedPage(browser);
    // The page hears a change of the preference on a later rendering step; a
    // query of the test's own, made after the page's, hears it right after.
    await page.evaluate(() => {
      window.__preferenceChanges = 0;
      matchMedia('(prefers-reduced-motion: reduce)').addEventListener('change', () => window.__preferenceChanges++);
    });
    const prefer = async (reducedMotion) => {
      const seen = await page.evaluate(() => window.__preferenceChanges);
      await page.emulateMedia({ reducedMotion });
      await page.waitForFunction((seen) => window.__preferenceChanges > seen, seen);
    };
    const moving = async () => {
      const count = await drawCount(page);
      await page.clock.runFor(200);
      return (await drawCount(page)) > count;
    };
    try {
      await prefer('reduce');
      assert.deepEqual(await motionButton(page), { text: 'Resume motion', pressed: 'true' });
      assert.equal(await moving(), false, 'the preference did not stop the waves');

      await page.click('#motion');
      assert.equal(await moving(), true, 'a click did not resume the waves');
      // Motion already runs, so the preference's end must leave it running.
      await prefer('no-preference');
      assert.deepEqual(await motionButton(page), { text: 'Pause motion', pressed: 'false' });
      assert.equal(await moving(), true);

      // Paused by hand, then the preference comes and goes: it wins both times.
      await page.click('#motion');
      assert.equal(await moving(), false);
      await prefer('reduce');
      assert.deepEqual(await motionButton(page), { text: 'Resume motion', pressed: 'true' });
      await prefer('no-preference');
      assert.deepEqual(await motionButton(page), { text: 'Pause motion', pressed: 'false' });
      assert.equal(await moving(), true, 'turning the preference off did not resume the waves');
    } finally {
      await context.close();
    }
  });
});

describe('device-pixel ratio', () => {
  // The surface is the CSS size times the ratio capped at 2, rounded halves up.
  const cases = [
    { ratio: 1, css: [301, 151], surface: [301, 151] },
    { ratio: 1.5, css: [301, 151], surface: [452, 227] },
    { ratio: 2, css: [301, 151], surface: [602, 302] },
    { ratio: 3, css: [301, 151], surface: [602, 302] },
  ];
  for (const { ratio, css, surface } of cases) {
    test(`at ${ratio} the surface of a ${css.join('×')} canvas is ${surface.join('×')}`, async () => {
      const { page, context } = await newPage(browser, {
        contextOptions: { deviceScaleFactor: ratio },
        initScripts: [canvasRecorder],
      });
      try {
        await load(page);
        await sizeCanvas(page, ...css);
        await waitForDrawAtWidth(page, css[0]);
        const size = await page.evaluate(() => {
          const canvas = document.getElementById('sound-visual');
          return [canvas.width, canvas.height];
        });
        assert.deepEqual(size, surface);
        assert.equal((await lastDraw(page)).scale, Math.min(ratio, 2), 'drawing scale');
      } finally {
        await context.close();
      }
    });
  }
});
