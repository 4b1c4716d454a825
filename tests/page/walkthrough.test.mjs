// One session as a listener has it, through clicks and drags only, in Chromium
// without the autoplay flag: Focus, play, a turn of the Tone knob, pause,
// resume, Stop. Each step checks what is on screen; the playing page is saved
// in its compact and its wide look for a person to look at.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, newPage, load, artifactPath } from './support/browser.mjs';
import { canvasRecorder, drawCount, lastDraw, readWave } from './support/waves.mjs';

const compact = { width: 1000, height: 800 };
const wide = { width: 1000, height: 1000 };

let browser;
let page;
let consoleErrors;
let requests;
before(async () => {
  browser = await launchBrowser({ autoplay: false });
  ({ page, consoleErrors, requests } = await newPage(browser, {
    viewport: compact,
    contextOptions: { locale: 'en-US' },
    initScripts: [canvasRecorder],
  }));
  await load(page);
});
after(async () => {
  await browser?.close();
});

// Everything a listener reads off the page, by its visible text.
function screen() {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const program = document.getElementById('program');
    const background = document.getElementById('background');
    return {
      mix: text('mix-name'),
      pressed: [...document.querySelectorAll('[data-preset]')]
        .filter((button) => button.getAttribute('aria-pressed') === 'true')
        .map((button) => button.textContent),
      toggle: text('audio-toggle'),
      badge: text('play-badge'),
      status: text('audio-state'),
      level: text('level-value'),
      countdown: text('countdown'),
      program: program.selectedOptions[0].text,
      background: background.selectedOptions[0].text,
      tone: text('tone-value'),
      ambience: text('ambience-value'),
      binaural: text('binaural-value'),
      beat: text('beat-value'),
      pair: text('tone-pair'),
    };
  });
}

function expectScreen(actual, expected, step) {
  const picked = Object.fromEntries(Object.keys(expected).map((key) => [key, actual[key]]));
  assert.deepEqual(picked, expected, `on screen ${step}`);
}

const textIs = (id, text) =>
  page.waitForFunction(([id, text]) => document.getElementById(id).textContent === text, [id, text]);

// Seconds left on the countdown, "mm:ss".
const secondsLeft = (text) => {
  const [minutes, seconds] = text.split(':').map(Number);
  return minutes * 60 + seconds;
};

// Whether the canvas shows painted wave pixels at all.
function wavesPainted() {
  return page.evaluate(() => {
    const canvas = document.getElementById('sound-visual');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let painted = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted++;
    return painted;
  });
}

// Waits for the waves to be repainted twice more from now on.
async function freshDraws() {
  const seen = await drawCount(page);
  await page.waitForFunction((seen) => window.__waves.total >= seen + 2, seen);
}

// The waves' amplitude at the middle over their resting 0.19·h, in CSS px.
async function swell() {
  const draw = await lastDraw(page);
  return readWave(draw).amplitude - 0.19 * draw.h;
}

async function dragKnob(input, dy) {
  const box = await page.locator(`.knob-control:has(#${input}) .knob`).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - dy / 2, { steps: 3 });
  await page.mouse.move(x, y - dy, { steps: 3 });
  await page.mouse.up();
}

test('a whole session, by clicks only', async (t) => {
  await t.test('the page opens ready, with moving waves and no sound', async () => {
    expectScreen(
      await screen(),
      {
        mix: 'Your own mix',
        pressed: [],
        toggle: 'Play session',
        badge: 'READY',
        status: 'Audio off · press play to listen',
        level: 'Silent',
        countdown: '∞',
        program: 'Custom mix',
      },
      'at start',
    );
    assert.equal(await page.textContent('#motion'), 'Pause motion');
    assert.ok((await wavesPainted()) > 0, 'no waves on the canvas');
    assert.ok(Math.abs(await swell()) < 1e-9, 'the waves swell without sound');
  });

  await t.test('Focus sets the mix and the 30-minute session', async () => {
    await page.getByRole('button', { name: 'Focus', exact: true }).click();
    expectScreen(
      await screen(),
      {
        mix: 'Focus',
        pressed: ['Focus'],
        program: 'Focus',
        background: 'Brown noise',
        tone: '9,146 Hz',
        ambience: '85%',
        binaural: '12%',
        beat: '16 Hz',
        pair: 'Left 220 Hz · right 236 Hz',
        countdown: '30:00',
        badge: 'READY',
      },
      'after Focus',
    );
  });

  await t.test('Play session plays: the badge, the meter, the countdown and the waves show it', async () => {
    await page.getByRole('button', { name: 'Play session' }).click();
    await textIs('play-badge', 'PLAYING');
    expectScreen(
      await screen(),
      { toggle: 'Pause session', badge: 'PLAYING', status: 'Playing · generated on this device', mix: 'Focus' },
      'while playing',
    );
    assert.equal(await page.getAttribute('#audio-toggle', 'aria-pressed'), 'true');
    await page.waitForFunction(() => /^-?\d+ dBFS$/.test(document.getElementById('level-value').textContent));
    await page.waitForFunction(() => parseFloat(document.getElementById('audio-level').style.width) > 0);
    await page.waitForFunction(() => document.getElementById('countdown').textContent < '30:00');
    // The spectrum's energy widens the waves by up to 20 px.
    let grown = 0;
    for (let i = 0; i < 100 && grown <= 0.5; i++) {
      await freshDraws();
      grown = await swell();
    }
    assert.ok(grown > 0.5 && grown <= 20, `the waves swell by ${grown} px while sound plays`);
  });

  await t.test('the playing page in its compact and its wide look', async () => {
    const visualHeight = () => page.evaluate(() => document.getElementById('sound-visual').clientHeight);
    assert.equal(await visualHeight(), 110, 'compact visual area');
    await page.screenshot({ path: artifactPath('walkthrough-playing-compact.png') });

    await page.setViewportSize(wide);
    await page.waitForFunction(() => window.__waves.draws.at(-1).clear?.[3] === 225);
    assert.equal(await visualHeight(), 225, 'wide visual area');
    await page.screenshot({ path: artifactPath('walkthrough-playing-wide.png'), fullPage: true });

    await page.setViewportSize(compact);
    await page.waitForFunction(() => window.__waves.draws.at(-1).clear?.[3] === 110);
    assert.equal(await page.textContent('#play-badge'), 'PLAYING', 'resizing disturbed the session');
  });

  await t.test('a turn of the Tone knob makes the mix the listener’s own and keeps playing', async () => {
    await dragKnob('tone', -32);
    expectScreen(
      await screen(),
      { tone: '4,183 Hz', mix: 'Your own mix', pressed: [], program: 'Custom mix', badge: 'PLAYING' },
      'after the Tone knob',
    );
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tone', 'the knob did not focus its slider');
  });

  let frozen;
  await t.test('Pause session pauses: silence, a frozen countdown and resting waves', async () => {
    await page.getByRole('button', { name: 'Pause session' }).click();
    await textIs('play-badge', 'READY');
    expectScreen(
      await screen(),
      { toggle: 'Play session', badge: 'READY', status: 'Audio off · press play to listen', level: 'Silent' },
      'while paused',
    );
    // The readout may still show the last tick before the clock stopped, and
    // a text that stays is not written again: the frozen value is the one
    // that holds over three ticks.
    frozen = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const readout = document.getElementById('countdown');
          let last = readout.textContent;
          const check = () => {
            if (readout.textContent === last) return resolve(last);
            last = readout.textContent;
            setTimeout(check, 450);
          };
          setTimeout(check, 450);
        }),
    );
    assert.ok(secondsLeft(frozen) < 1800, `countdown ${frozen}`);
    await page.waitForTimeout(1200);
    assert.equal(await page.textContent('#countdown'), frozen, 'the countdown ran on while paused');
    await freshDraws();
    assert.ok(Math.abs(await swell()) < 1e-9, 'the waves still swell while paused');
  });

  await t.test('Play session resumes where the countdown stood', async () => {
    await page.getByRole('button', { name: 'Play session' }).click();
    await textIs('play-badge', 'PLAYING');
    expectScreen(
      await screen(),
      { toggle: 'Pause session', status: 'Playing · generated on this device', mix: 'Your own mix', tone: '4,183 Hz' },
      'after resuming',
    );
    const resumed = secondsLeft(await page.textContent('#countdown'));
    assert.ok(resumed <= secondsLeft(frozen) && resumed >= secondsLeft(frozen) - 5, `resumed at ${resumed} s after pausing at ${frozen}`);
  });

  await t.test('Stop ends the session and shows its full length again', async () => {
    await page.getByRole('button', { name: 'Stop' }).click();
    await textIs('play-badge', 'READY');
    expectScreen(
      await screen(),
      {
        toggle: 'Play session',
        badge: 'READY',
        status: 'Audio off · press play to listen',
        level: 'Silent',
        countdown: '30:00',
        mix: 'Your own mix',
        tone: '4,183 Hz',
      },
      'after Stop',
    );
    assert.equal(await page.evaluate(() => document.getElementById('audio-level').style.width), '0%');
    assert.equal(await page.evaluate(() => window.NoisePlayer.spectrum()), null);
    await freshDraws();
    assert.ok(Math.abs(await swell()) < 1e-9, 'the waves still swell after Stop');
  });

  assert.deepEqual(consoleErrors, [], 'the page logged errors');
  assert.equal(new Set(requests).size, 1, `the page asked for more than itself: ${requests}`);
});
