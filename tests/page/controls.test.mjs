// The controls and their readouts: knob angles, readout texts (also in a German
// locale), which changes make the mix the listener's own, knob drags, and how the
// controls reach the audio rig once sound plays.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, load, newPage } from './support/browser.mjs';
import { audioShims } from './support/audio-shims.mjs';
import {
  centreOf,
  clickToggle,
  events,
  moveSliders,
  readControls,
  readTransport,
  waitForBadge,
  watchEvents,
} from './support/session.mjs';

let browser;
let page;

before(async () => {
  browser = await launchBrowser();
  ({ page } = await newPage(browser, { initScripts: [audioShims], viewport: { width: 1000, height: 1000 } }));
});

after(async () => {
  await browser?.close();
});

beforeEach(async () => {
  await load(page);
});

const angle = (text) => {
  assert.match(text, /^-?\d+(\.\d+)?(e-?\d+)?deg$/, `an angle in degrees: ${text}`);
  return Number.parseFloat(text);
};

describe('readouts and knob angles', () => {
  // Values not named keep their defaults; only the named readouts are checked.
  const cases = [
    { values: {}, readouts: { 'volume-value': '20%', 'tone-value': 'Open', 'balance-value': 'Center', 'ambience-value': '100%', 'binaural-value': 'Off', 'beat-value': '10 Hz', 'tone-pair': 'Left 220 Hz · right 230 Hz' }, angles: [-81, 135, 0] },
    { values: { tone: 0 }, readouts: { 'tone-value': '400 Hz' }, angles: [-81, -135, 0] },
    { values: { tone: 55 }, readouts: { 'tone-value': '3,439 Hz' } },
    { values: { tone: 65 }, readouts: { 'tone-value': '5,086 Hz' } },
    { values: { tone: 80 }, readouts: { 'tone-value': '9,146 Hz' }, angles: [-81, 81, 0] },
    { values: { tone: 99 }, readouts: { 'tone-value': '19,233 Hz' } },
    { values: { tone: 100 }, readouts: { 'tone-value': 'Open' }, angles: [-81, 135, 0] },
    { values: { balance: -100 }, readouts: { 'balance-value': '100% L' }, angles: [-81, 135, -135] },
    { values: { balance: -30 }, readouts: { 'balance-value': '30% L' }, angles: [-81, 135, -40.5] },
    { values: { balance: 0 }, readouts: { 'balance-value': 'Center' }, angles: [-81, 135, 0] },
    { values: { balance: 1 }, readouts: { 'balance-value': '1% R' }, angles: [-81, 135, 1.35] },
    { values: { balance: 100 }, readouts: { 'balance-value': '100% R' }, angles: [-81, 135, 135] },
    { values: { binaural: 0 }, readouts: { 'binaural-value': 'Off' } },
    { values: { binaural: 37 }, readouts: { 'binaural-value': '37%' } },
    { values: { beat: 40 }, readouts: { 'beat-value': '40 Hz', 'tone-pair': 'Left 220 Hz · right 260 Hz' } },
    { values: { beat: 1 }, readouts: { 'beat-value': '1 Hz', 'tone-pair': 'Left 220 Hz · right 221 Hz' } },
    { values: { volume: 0, ambience: 0 }, readouts: { 'volume-value': '0%', 'ambience-value': '0%' }, angles: [-135, 135, 0] },
    { values: { volume: 100 }, readouts: { 'volume-value': '100%' }, angles: [135, 135, 0] },
  ];

  test('each control value gives its readout and knob angle', async () => {
    const defaults = { volume: 20, tone: 100, balance: 0, ambience: 100, binaural: 0, beat: 10 };
    for (const { values, readouts, angles } of cases) {
      await moveSliders(page, { ...defaults, ...values });
      const shown = await readControls(page);
      for (const [id, text] of Object.entries(readouts)) {
        assert.equal(shown[id], text, `${id} for ${JSON.stringify(values)}`);
      }
      if (angles) {
        shown.angles.forEach((text, index) => {
          assert.ok(Math.abs(angle(text) - angles[index]) < 1e-9, `knob ${index} for ${JSON.stringify(values)}: ${text}`);
        });
      }
    }
  });

  test('Volume 20 writes the knob angle as -81deg exactly', async () => {
    await moveSliders(page, { volume: 20 });
    const { angles } = await readControls(page);
    assert.deepEqual(angles, ['-81deg', '135deg', '0deg']);
  });

  test('the Tone readout groups digits the way a German locale does, and nothing else is grouped', async () => {
    const german = await newPage(browser, { initScripts: [audioShims], contextOptions: { locale: 'de-DE' } });
    try {
      await load(german.page);
      for (const [tone, text] of [[80, '9.146 Hz'], [99, '19.233 Hz'], [0, '400 Hz'], [100, 'Open']]) {
        await moveSliders(german.page, { tone });
        assert.equal((await readControls(german.page))['tone-value'], text, `Tone ${tone}`);
      }
      await moveSliders(german.page, { volume: 100, beat: 40, balance: -100 });
      const shown = await readControls(german.page);
      assert.equal(shown['volume-value'], '100%');
      assert.equal(shown['tone-pair'], 'Left 220 Hz · right 260 Hz');
      assert.equal(shown['balance-value'], '100% L');
    } finally {
      await german.context.close();
    }
  });
});

describe('what makes the mix custom', () => {
  // A preset name in Program, put there by script so that no event fires.
  async function startFromPreset() {
    await page.evaluate(() => {
      document.getElementById('program').value = 'focus';
    });
    await watchEvents(page);
  }

  test('keys on Tone, Ambience, Binaural tones and Beat spacing turn Program custom, one event per step', async () => {
    // Each key moves its slider away from the default, so that it fires "input".
    for (const [id, key] of [['tone', 'ArrowLeft'], ['ambience', 'ArrowLeft'], ['binaural', 'ArrowRight'], ['beat', 'ArrowRight']]) {
      await startFromPreset();
      await page.focus(`#${id}`);
      await page.keyboard.press(key);
      let log = await events(page);
      assert.equal(log.changes, 1, `${id}: one "tovmerechange" for one key`);
      assert.equal(log.last.program, 'custom', `${id}: Program is "custom" when the event arrives`);
      assert.deepEqual([log.last.bubbles, log.last.cancelable, log.bubbled], [false, false, 0], `${id}: a plain event`);
      await page.keyboard.press(key);
      log = await events(page);
      assert.equal(log.changes, 2, `${id}: a second key fires a second event`);
      assert.equal(await page.inputValue('#program'), 'custom');
    }
  });

  test('keys on Volume and Balance change the readout but never Program', async () => {
    for (const [id, readout, text] of [['volume', 'volume-value', '21%'], ['balance', 'balance-value', '1% R']]) {
      await startFromPreset();
      await page.focus(`#${id}`);
      await page.keyboard.press('ArrowRight');
      const shown = await readControls(page);
      assert.equal(shown[readout], text);
      assert.equal(shown.program, 'focus', `${id} leaves Program alone`);
      assert.equal((await events(page)).changes, 0, `${id} fires no "tovmerechange"`);
    }
  });

  test('choosing a Background turns Program custom with one event', async () => {
    await startFromPreset();
    await page.selectOption('#background', 'pink');
    assert.equal(await page.inputValue('#program'), 'custom');
    assert.equal((await events(page)).changes, 1);
  });

  test('nothing before the first play creates an audio context', async () => {
    await moveSliders(page, { volume: 50, tone: 10, balance: -20, ambience: 3, binaural: 40, beat: 33 });
    await page.selectOption('#background', 'white');
    await page.selectOption('#duration', '600');
    await page.selectOption('#program', 'nap');
    assert.equal(await page.evaluate(() => window.__audio.contexts.length), 0);
    assert.equal(await page.evaluate(() => NoisePlayer.spectrum()), null);
  });
});

describe('knob drags', () => {
  const knob = (index) => page.locator('.knob').nth(index);

  // Presses on a knob's centre and moves by the given vertical offsets (up is
  // positive), reading the range input after each move.
  async function drag(index, offsets, { release = true } = {}) {
    const centre = await centreOf(knob(index));
    await page.mouse.move(centre.x, centre.y);
    await page.mouse.down();
    const values = [];
    for (const up of offsets) {
      await page.mouse.move(centre.x, centre.y - up);
      values.push(Number(await page.evaluate((i) => document.querySelectorAll('.knob-control input')[i].value, index)));
    }
    if (release) await page.mouse.up();
    return values;
  }

  test('160 px up reach the top and 160 px down the bottom; moving on changes nothing', async () => {
    const values = await drag(0, [80, 160, 240, 0, -160, -240, -80]);
    assert.deepEqual(values, [70, 100, 100, 20, 0, 0, 0]);
    const shown = await readControls(page);
    assert.equal(shown['volume-value'], '0%');
    assert.equal(angle(shown.angles[0]), -135);
  });

  test('halves round towards the larger number', async () => {
    // Balance moves 1.25 a pixel, Volume 0.625: 2 px are ±2.5, 4 px are ±2.5.
    assert.deepEqual(await drag(2, [2, -2, 1]), [3, -2, 1]);
    await load(page);
    assert.deepEqual(await drag(0, [4, -4]), [23, 18]);
  });

  test('a Volume or Balance drag never changes Program', async () => {
    await page.evaluate(() => {
      document.getElementById('program').value = 'unwind';
    });
    await watchEvents(page);
    await drag(0, [40]);
    await drag(2, [-40]);
    const shown = await readControls(page);
    assert.equal(shown['volume-value'], '45%');
    assert.equal(shown['balance-value'], '50% L');
    assert.equal(shown.program, 'unwind');
    assert.equal((await events(page)).changes, 0);
  });

  test('a Tone drag turns the mix custom on its first move, even when the value stays', async () => {
    await page.evaluate(() => {
      document.getElementById('program').value = 'unwind';
    });
    await watchEvents(page);
    const values = await drag(1, [1], { release: false });
    assert.deepEqual(values, [100], 'Tone is already at its top');
    assert.equal(await page.inputValue('#program'), 'custom');
    assert.equal((await events(page)).changes, 1);
    // Far below the knob and off it: the capture still brings the move to the knob.
    const centre = await centreOf(knob(1));
    await page.mouse.move(5, centre.y + 200);
    await page.mouse.up();
    assert.equal((await events(page)).changes, 2);
    assert.equal(await page.inputValue('#tone'), '0');
  });

  test('a cancelled pointer ends the drag where it stood', async () => {
    assert.deepEqual(await drag(0, [16], { release: false }), [30]);
    await page.evaluate(() => document.querySelector('.knob').dispatchEvent(new PointerEvent('pointercancel')));
    const centre = await centreOf(knob(0));
    await page.mouse.move(centre.x, centre.y - 100);
    await page.mouse.up();
    assert.equal(await page.inputValue('#volume'), '30');
  });

  test('with every button, a knob press keeps the keyboard on its range input through the drag and after', async () => {
    const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
    for (const [index, id] of [[0, 'volume'], [1, 'tone'], [2, 'balance']]) {
      for (const button of ['left', 'middle', 'right']) {
        await load(page);
        const start = Number(await page.inputValue(`#${id}`));
        const centre = await centreOf(knob(index));
        await page.mouse.move(centre.x, centre.y);
        await page.mouse.down({ button });
        assert.equal(await focused(), id, `${id}, ${button} button: focus while pressed`);
        await page.mouse.move(centre.x, centre.y + 8);
        assert.equal(await focused(), id, `${id}, ${button} button: focus while moving`);
        await page.mouse.up({ button });
        assert.equal(await focused(), id, `${id}, ${button} button: focus after release`);
        assert.notEqual(Number(await page.inputValue(`#${id}`)), start, `${id}, ${button} button: the drag moved the knob`);
      }
    }
  });

  test('press and release without a move change nothing, and leave the keyboard on the knob input', async () => {
    await page.evaluate(() => {
      document.getElementById('program').value = 'meditation';
    });
    await watchEvents(page);
    const before = await readControls(page);
    await drag(1, []);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tone');
    // A hover after the release is no drag.
    const centre = await centreOf(knob(1));
    await page.mouse.move(centre.x, centre.y - 50);
    assert.deepEqual(await readControls(page), before);
    assert.equal((await events(page)).changes, 0);
  });
});

describe('the controls drive the rig', () => {
  // Waits until each parameter is within 1% of its target, and returns them.
  async function settle(targets) {
    await page.waitForFunction((wanted) => {
      const rig = window.__audio.rig();
      return wanted.every(([path, target]) => {
        const value = path.split('.').reduce((node, key) => node[key], rig).value;
        return Math.abs(value - target) <= Math.max(1e-4, Math.abs(target) * 0.01);
      });
    }, targets);
  }

  // The last target each rig parameter was given, as scheduled on the param.
  function lastTargets() {
    return page.evaluate(() => {
      const rig = window.__audio.rig();
      const names = { 'master.gain': rig.master.gain, 'filter.frequency': rig.filter.frequency, 'pan.pan': rig.pan.pan, 'ambience.gain': rig.ambience.gain, 'tones.gain': rig.tones.gain, 'right.frequency': rig.right.frequency };
      const result = {};
      for (const [name, param] of Object.entries(names)) {
        const calls = window.__audio.targets.filter((call) => call.param === param);
        const last = calls[calls.length - 1];
        result[name] = last && { value: last.value, constant: last.constant, late: window.__audio.context().currentTime - last.time };
      }
      return result;
    });
  }

  test('after play every parameter approaches its target along a 40 ms curve', async () => {
    await clickToggle(page);
    await waitForBadge(page, 'PLAYING');
    await moveSliders(page, { volume: 60, tone: 80, balance: -30, ambience: 85, binaural: 12, beat: 16 });
    const expected = {
      'master.gain': 0.25 * 0.6 ** 2,
      'filter.frequency': 400 * 50 ** 0.8,
      'pan.pan': -0.3,
      'ambience.gain': 0.85,
      'tones.gain': 0.024,
      'right.frequency': 236,
    };
    const scheduled = await lastTargets();
    for (const [name, value] of Object.entries(expected)) {
      assert.ok(scheduled[name], `${name} was given a target`);
      assert.ok(Math.abs(scheduled[name].value - value) < 1e-9, `${name} target ${scheduled[name].value}, expected ${value}`);
      assert.equal(scheduled[name].constant, 0.04, `${name} time constant`);
      assert.ok(scheduled[name].late >= 0 && scheduled[name].late < 5, `${name} starts at the moment of the change`);
    }
    await settle(Object.entries(expected));
    assert.equal(await page.evaluate(() => window.__audio.rig().left.frequency.value), 220, 'the left tone stays at 220 Hz');
  });

  test('Volume follows a square law and Binaural tones 0 silences the tones', async () => {
    await clickToggle(page);
    for (const [volume, gain] of [[20, 0.01], [100, 0.25], [50, 0.0625], [0, 0]]) {
      await moveSliders(page, { volume, binaural: 0 });
      await settle([['master.gain', gain], ['tones.gain', 0]]);
    }
  });

  test('Tone 100 opens the filter to 20 kHz, capped at 48% of a lower sample rate', async () => {
    await clickToggle(page);
    await settle([['filter.frequency', 20000]]);
    assert.equal(await page.evaluate(() => window.__audio.context().sampleRate), 44100);

    await load(page);
    await page.evaluate(() => {
      window.__audio.sampleRate = 32000;
    });
    await clickToggle(page);
    assert.equal(await page.evaluate(() => window.__audio.context().sampleRate), 32000);
    await settle([['filter.frequency', 0.48 * 32000]]);
    assert.equal((await readControls(page))['tone-value'], 'Open');
    await moveSliders(page, { tone: 65 });
    await settle([['filter.frequency', 400 * 50 ** 0.65]]);
  });

  test('a new Background crossfades to a new source; the kind already playing starts nothing', async () => {
    await clickToggle(page);
    await waitForBadge(page, 'PLAYING');
    const sources = () => page.evaluate(() => window.__audio.bufferSources);
    const first = await sources();
    assert.equal(first, 1, 'brown noise plays from one source');
    await moveSliders(page, { volume: 40, tone: 30, ambience: 50 });
    assert.equal(await sources(), first, 'moving controls keeps the playing source');
    await page.selectOption('#background', 'pink');
    assert.equal(await sources(), first + 1, 'pink noise fades in from a new source');
    await page.selectOption('#background', 'brown');
    assert.equal(await sources(), first + 2);
    assert.deepEqual((await readTransport(page)).badge, 'PLAYING');
  });
});
