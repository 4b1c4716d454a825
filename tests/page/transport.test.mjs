// The transport: play, pause, resume and stop with their texts, the busy guard,
// the countdown, session expiry on a shifted audio clock, the level meter,
// NoisePlayer.spectrum() and failures of the audio context's operations.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, load, newPage } from './support/browser.mjs';
import { audioShims } from './support/audio-shims.mjs';
import {
  clickStop,
  clickToggle,
  events,
  moveSliders,
  readControls,
  readTransport,
  waitForBadge,
  waitForTransportIdle,
  watchEvents,
  watchStatus,
} from './support/session.mjs';

let browser;
let page;
let errors;

before(async () => {
  browser = await launchBrowser();
  ({ page, consoleErrors: errors } = await newPage(browser, { initScripts: [audioShims] }));
});

after(async () => {
  await browser?.close();
});

beforeEach(async () => {
  await load(page);
  errors.length = 0;
});

const off = {
  toggle: 'Play session',
  pressed: 'false',
  badge: 'READY',
  status: 'Audio off · press play to listen',
  level: 'Silent',
  width: '0%',
  toggleDisabled: false,
  stopDisabled: false,
};
const playing = {
  toggle: 'Pause session',
  pressed: 'true',
  badge: 'PLAYING',
  status: 'Playing · generated on this device',
  toggleDisabled: false,
  stopDisabled: false,
};
const complete = {
  ...off,
  badge: 'COMPLETE',
  status: 'Session complete · audio faded out',
};

// Compares the named fields only.
function assertTransport(actual, expected, when) {
  const picked = Object.fromEntries(Object.keys(expected).map((key) => [key, actual[key]]));
  assert.deepEqual(picked, expected, when);
}

const spectrum = () =>
  page.evaluate(() => {
    const first = NoisePlayer.spectrum();
    if (first === null) return null;
    const second = NoisePlayer.spectrum();
    return { same: first === second, bytes: first instanceof Uint8Array, length: first.length };
  });

const contextState = () => page.evaluate(() => window.__audio.context()?.state ?? 'none');
const remaining = () => page.evaluate(() => window.__audio.rig().timer.remaining());
// Moves the audio clock so that the session has `seconds` left.
const leaveSeconds = (seconds) => page.evaluate((left) => window.__audio.shift(window.__audio.rig().timer.remaining() - left), seconds);
const waitTicks = (count) =>
  page.evaluate((n) => {
    const target = window.__audio.tick + n;
    return new Promise((resolve) => {
      const poll = () => (window.__audio.tick >= target ? resolve() : setTimeout(poll, 20));
      poll();
    });
  }, count);
const waitForLevel = () => page.waitForFunction(() => document.getElementById('level-value').textContent.endsWith(' dBFS'));

describe('states', () => {
  test('the page opens ready and silent, with no audio context', async () => {
    assertTransport(await readTransport(page), { ...off, countdown: '∞' }, 'at start');
    assert.equal(await spectrum(), null);
    assert.equal(await contextState(), 'none');
  });

  test('play, pause, resume and stop pass through their states; pause freezes the countdown', async () => {
    await page.selectOption('#duration', '300');
    await clickToggle(page);
    assertTransport(await readTransport(page), playing, 'after Play');
    assert.equal(await contextState(), 'running');
    assert.deepEqual(await spectrum(), { same: true, bytes: true, length: 128 }, 'one 128-entry array while playing');
    await waitForLevel();

    await clickToggle(page);
    assertTransport(await readTransport(page), off, 'after Pause');
    assert.equal(await contextState(), 'suspended');
    assert.equal(await spectrum(), null, 'no spectrum while paused');
    const frozen = { left: await remaining(), text: (await readTransport(page)).countdown };
    await waitTicks(3);
    assert.equal(await remaining(), frozen.left, 'the clock stands still while paused');
    assert.equal((await readTransport(page)).countdown, frozen.text);

    await clickToggle(page);
    assertTransport(await readTransport(page), playing, 'after Resume');
    const resumed = await remaining();
    assert.ok(resumed <= frozen.left && resumed > frozen.left - 5, `resumed from ${frozen.left}, now ${resumed}`);

    await clickStop(page);
    assertTransport(await readTransport(page), { ...off, countdown: '05:00' }, 'after Stop');
    assert.equal(await contextState(), 'closed');
    assert.equal(await spectrum(), null, 'no spectrum after Stop');

    // The next play builds a new context and rig, and synthesises its noise again.
    const sourcesBefore = await page.evaluate(() => window.__audio.bufferSources);
    await clickToggle(page);
    assertTransport(await readTransport(page), playing, 'after the second Play');
    const built = await page.evaluate(() => ({ contexts: window.__audio.contexts.length, rigs: window.__audio.rigs.length }));
    assert.deepEqual(built, { contexts: 2, rigs: 2 });
    assert.equal(await page.evaluate(() => window.__audio.bufferSources), sourcesBefore + 1);
  });

  test('however fast Play is clicked, one audio context is made; both buttons wait while busy', async () => {
    await page.evaluate(() => window.__audio.hold('resume'));
    await page.click('#audio-toggle');
    const pending = await readTransport(page);
    assert.deepEqual([pending.toggleDisabled, pending.stopDisabled], [true, true], 'both buttons disabled while the resume is pending');
    // Forced clicks land on the disabled buttons as a user's would.
    await page.click('#audio-toggle', { force: true });
    await page.click('#audio-toggle', { force: true });
    await page.click('#audio-stop', { force: true });
    await page.evaluate(() => window.__audio.release('resume'));
    await waitForTransportIdle(page);
    assertTransport(await readTransport(page), playing);
    const calls = await page.evaluate(() => window.__audio.calls.map((call) => call.name));
    assert.deepEqual(calls, ['create', 'resume']);
  });

  test('Stop without an audio context only refreshes the texts and the countdown', async () => {
    await page.selectOption('#duration', '600');
    await watchStatus(page);
    await clickStop(page);
    assertTransport(await readTransport(page), { ...off, countdown: '10:00' });
    assert.equal(await contextState(), 'none');
    assert.ok(!(await page.evaluate(() => window.__statusTexts)).some((text) => text.startsWith('Audio unavailable')));
  });
});

describe('countdown and session end', () => {
  test('the countdown formats continuous, long, short and ended sessions', async () => {
    for (const [duration, text] of [['0', '∞'], ['300', '05:00'], ['28800', '480:00'], ['0', '∞']]) {
      await page.selectOption('#duration', duration);
      assert.equal((await readTransport(page)).countdown, text, `Session length ${duration} before play`);
    }
    await page.selectOption('#duration', '300');
    await clickToggle(page);
    await clickToggle(page); // paused: the clock stands still, so the shifted time stays put
    await leaveSeconds(1.2);
    await page.waitForFunction(() => document.getElementById('countdown').textContent === '00:02');
    await leaveSeconds(-0.5);
    await page.waitForFunction(() => document.getElementById('countdown').textContent === '00:00');
    assert.equal((await readTransport(page)).badge, 'READY', 'a paused session is not complete');

    // Play in the instant after the end, before any tick saw it, starts the session again.
    await clickToggle(page);
    assertTransport(await readTransport(page), { ...playing, countdown: '05:00' });
    assert.ok((await remaining()) > 299);
  });

  test('a fresh session reads its whole length, also where the clock makes end − now exceed it', async () => {
    await clickToggle(page);
    await clickToggle(page); // paused, so the clock holds still
    for (const [duration, text] of [['300', '05:00'], ['1800', '30:00']]) {
      // Moves the clock to a time t where (t + length) − t is a little more than length.
      const found = await page.evaluate((length) => {
        const audio = window.__audio;
        for (let step = 0; step < 100000; step += 1) {
          const now = audio.context().currentTime;
          if (now + length - now > length) return true;
          audio.shift(0.37);
        }
        return false;
      }, Number(duration));
      assert.ok(found, 'a clock time with a rounding error exists');
      await page.selectOption('#duration', duration);
      assert.equal((await readTransport(page)).countdown, text, `Session length ${duration}`);
    }
  });

  test('a continuous session never ends', async () => {
    await clickToggle(page);
    await page.evaluate(() => window.__audio.shift(100000));
    await waitTicks(3);
    assertTransport(await readTransport(page), { ...playing, countdown: '∞' });
  });

  test('a 5-minute session completes within one tick of its end; Play then starts it again at full level', async () => {
    await page.selectOption('#duration', '300');
    await clickToggle(page);
    await leaveSeconds(1);
    await waitForBadge(page, 'COMPLETE');
    await waitForTransportIdle(page);
    assertTransport(await readTransport(page), { ...complete, countdown: '00:00' });
    assert.equal(await contextState(), 'suspended');
    assert.equal(await spectrum(), null, 'no spectrum when complete');

    const seen = await page.evaluate(() => ({
      firstEnd: window.__audio.remainingLog.find((entry) => entry.tick > 0 && entry.value === 0),
      suspends: window.__audio.calls.filter((call) => call.name === 'suspend'),
    }));
    assert.ok(seen.firstEnd, 'a tick saw the end');
    assert.deepEqual(seen.suspends, [{ name: 'suspend', tick: seen.firstEnd.tick }], 'the first tick that saw the end suspended the audio');

    // As the session's fade left it: silent. Play must bring it back to full level.
    await page.evaluate(() => {
      const { envelope } = window.__audio.rig().timer;
      envelope.gain.setValueAtTime(0, window.__audio.context().currentTime);
    });
    await clickToggle(page);
    assertTransport(await readTransport(page), playing, 'Play after COMPLETE');
    assert.match((await readTransport(page)).countdown, /^(05:00|04:5\d)$/);
    assert.ok((await remaining()) > 290, 'the full length again');
    await page.waitForFunction(() => window.__audio.rig().timer.envelope.gain.value > 0.99);
    await waitForLevel();
  });

  test('a Session length or a preset chosen after COMPLETE gives READY with the full length', async () => {
    await page.selectOption('#duration', '300');
    await clickToggle(page);
    await leaveSeconds(0.5);
    await waitForBadge(page, 'COMPLETE');
    await waitForTransportIdle(page);
    await page.selectOption('#duration', '600');
    assertTransport(await readTransport(page), { ...off, countdown: '10:00' }, 'Session length after COMPLETE');
    assert.equal(await remaining(), 600, 'a fresh, paused timer');
    assert.equal(await page.inputValue('#program'), 'custom');

    await clickToggle(page);
    assertTransport(await readTransport(page), playing, 'Play from the fresh timer');
    await leaveSeconds(0.5);
    await waitForBadge(page, 'COMPLETE');
    await waitForTransportIdle(page);
    await page.selectOption('#program', 'focus');
    assertTransport(await readTransport(page), { ...off, countdown: '30:00' }, 'preset after COMPLETE');
    assert.equal(await contextState(), 'suspended');
  });
});

describe('level meter', () => {
  // Median of several meter readings, each checked against the fill formula.
  async function meterLevel() {
    const levels = [];
    for (let i = 0; i < 7; i += 1) {
      await waitTicks(1);
      const { level, width } = await readTransport(page);
      assert.match(level, /^-?\d+ dBFS$/, 'a whole number of dBFS');
      const dbfs = Number.parseInt(level, 10);
      const fill = Number.parseFloat(width);
      assert.ok(width.endsWith('%'));
      // The text is rounded, the width is not: they agree within half a dB.
      assert.ok(Math.abs(fill - ((dbfs + 70) / 70) * 100) <= (0.5 / 70) * 100 + 1e-9, `width ${width} for ${level}`);
      levels.push(dbfs);
    }
    return levels.sort((a, b) => a - b)[3];
  }

  test('Silent before play; whole dBFS rising by about 12 dB per doubling of Volume; Silent at Volume 0', async () => {
    assert.equal((await readTransport(page)).level, 'Silent');
    await page.selectOption('#background', 'white');
    await moveSliders(page, { volume: 25 });
    await clickToggle(page);
    const levels = [];
    for (const volume of [25, 50, 100]) {
      await moveSliders(page, { volume });
      const gain = 0.25 * (volume / 100) ** 2;
      await page.waitForFunction((g) => Math.abs(window.__audio.rig().master.gain.value - g) < g * 0.005, gain);
      levels.push(await meterLevel());
    }
    for (let i = 1; i < levels.length; i += 1) {
      const rise = levels[i] - levels[i - 1];
      assert.ok(rise >= 10 && rise <= 14, `doubling Volume raised the level by ${rise} dB (${levels.join(', ')})`);
    }
    await moveSliders(page, { volume: 0 });
    await page.waitForFunction(() => {
      const level = document.getElementById('level-value').textContent;
      return level === 'Silent' && document.getElementById('audio-level').style.width === '0%';
    });
    assert.equal((await readTransport(page)).badge, 'PLAYING');
  });
});

describe('failures', () => {
  const failureText = (message) => `Audio unavailable: ${message}`;
  const fail = (operation, message) =>
    page.evaluate(([name, text]) => {
      window.__audio.fail[name] = text;
    }, [operation, message]);
  const statusTexts = () => page.evaluate(() => window.__statusTexts);

  test('a context that cannot be created: the message shows and Play works once it can', async () => {
    await fail('create', 'no audio device');
    await watchStatus(page);
    await clickToggle(page);
    assertTransport(await readTransport(page), { ...off, status: failureText('no audio device') });
    assert.equal(await contextState(), 'none');
    await fail('create', null);
    await clickToggle(page);
    assertTransport(await readTransport(page), playing);
  });

  test('a rig that cannot be built: the controls and the interval go on without it until Stop', async () => {
    await fail('rig', 'no rig today');
    await clickToggle(page);
    assert.equal((await readTransport(page)).status, failureText('no rig today'));
    assert.equal(await contextState() === 'none', false, 'the context stays until Stop');
    await watchEvents(page);
    await moveSliders(page, { tone: 80, volume: 70 });
    const shown = await readControls(page);
    assert.deepEqual([shown['tone-value'], shown['volume-value'], shown.program], ['9,146 Hz', '70%', 'custom']);
    assert.equal((await events(page)).changes, 1, 'the mix display still hears of the change');
    await waitTicks(3);
    assert.equal(await spectrum(), null);
    assert.deepEqual(errors, [], 'no script errors');
    await fail('rig', null);
    await clickStop(page);
    assertTransport(await readTransport(page), off);
    await clickToggle(page);
    assertTransport(await readTransport(page), playing);
  });

  test('a resume that fails on the first play: the message shows and Stop still works', async () => {
    await fail('resume', 'resume refused');
    await watchStatus(page);
    await clickToggle(page);
    assert.ok((await statusTexts()).includes(failureText('resume refused')), 'the failure was shown');
    const after = await readTransport(page);
    assert.deepEqual([after.toggleDisabled, after.stopDisabled], [false, false], 'busy is cleared');
    await fail('resume', null);
    await clickStop(page);
    assertTransport(await readTransport(page), off, 'Stop after the failure');
    assert.equal(await contextState(), 'closed');
    await clickToggle(page);
    assertTransport(await readTransport(page), playing);
  });

  // Both starts of the first play held: the first context's resume never
  // settles, as a busy WebKitGTK's output now and then does.
  const pressPlayWithResumesHeld = async () => {
    await page.evaluate(() => window.__audio.hold('resume'));
    await watchStatus(page);
    const clicked = Date.now();
    await page.click('#audio-toggle');
    await page.waitForFunction(() => window.__audio.contexts.length === 2, null, { timeout: 30000 });
    return { clicked, retried: Date.now() - clicked };
  };
  const contextStates = () => page.evaluate(() => window.__audio.contexts.map((context) => context.state));

  test('a first play whose output does not start: the page tries once more with a new context, which plays after one press', async () => {
    const { retried } = await pressPlayWithResumesHeld();
    assert.ok(retried >= 4500 && retried < 9500, `the second context came ${retried} ms after the press`);
    assert.equal((await contextStates())[0], 'closed', 'the context that did not start is closed');
    const waiting = await readTransport(page);
    assert.deepEqual([waiting.toggleDisabled, waiting.stopDisabled], [true, true], 'both buttons wait for the second start');
    await page.evaluate(() => window.__audio.release('resume'));
    await waitForTransportIdle(page);
    assertTransport(await readTransport(page), playing);
    assert.deepEqual(await contextStates(), ['closed', 'running']);
    assert.ok(!(await statusTexts()).some((text) => text.startsWith('Audio unavailable')), 'no message on the way');
    const calls = await page.evaluate(() => window.__audio.calls.map((call) => call.name));
    assert.deepEqual(calls, ['create', 'resume', 'close', 'create', 'resume']);
    assert.equal(await page.evaluate(() => window.__audio.rigs.length), 2, 'a rig for each context');
  });

  test('a first play whose two starts both do not settle: the message shows, and the next play starts anew', async () => {
    const { clicked } = await pressPlayWithResumesHeld();
    await page.waitForFunction(() => !document.getElementById('audio-toggle').disabled, null, { timeout: 60000 });
    const waited = Date.now() - clicked;
    assert.ok(waited >= 14500, `the buttons were given back after ${waited} ms`);
    assertTransport(await readTransport(page), { ...off, status: failureText('the audio output did not start') });
    assert.deepEqual(await contextStates(), ['closed', 'closed'], 'neither context that did not start is kept');
    // Their resumes settling late change nothing.
    await page.evaluate(() => window.__audio.release('resume'));
    await waitTicks(3);
    assertTransport(await readTransport(page), { ...off, status: failureText('the audio output did not start') });
    await clickToggle(page);
    assertTransport(await readTransport(page), playing);
    assert.equal(await page.evaluate(() => window.__audio.contexts.length), 3, 'a new context for the next play');
  });

  test('a pause that fails keeps playing and shows the message; the next pause works', async () => {
    await clickToggle(page);
    await fail('suspend', 'suspend refused');
    await clickToggle(page);
    assertTransport(await readTransport(page), { ...playing, status: failureText('suspend refused') });
    assert.equal(await contextState(), 'running');
    await fail('suspend', null);
    await clickToggle(page);
    assertTransport(await readTransport(page), off);
  });

  test('a Stop that fails keeps the context and the sound; the next Stop works', async () => {
    await page.selectOption('#duration', '300');
    await clickToggle(page);
    await fail('close', 'close refused');
    await clickStop(page);
    assertTransport(await readTransport(page), { ...playing, status: failureText('close refused') });
    assert.equal(await contextState(), 'running');
    assert.notEqual(await spectrum(), null, 'the context is still in place');
    await fail('close', null);
    await clickStop(page);
    assertTransport(await readTransport(page), { ...off, countdown: '05:00' });
  });
});
