// The session timer on the audio clock, in Chromium. The envelope is heard on a
// steady background of 1 behind an open filter, so each rendered sample after
// the background's fade-in is the envelope's level itself.
import { after, before, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, load, newPage } from './support/browser.mjs';
import { installRigProbe } from './support/rig-probe.mjs';

let browser;
let page;

before(async () => {
  browser = await launchBrowser();
  ({ page } = await newPage(browser, { initScripts: [installRigProbe] }));
});

after(() => browser?.close());

beforeEach(async () => {
  await load(page);
  await page.evaluate(() => {
    rigProbe.fillBuffers(() => 1);
    // A rig on a fresh offline context whose whole output is its envelope.
    window.envelopeRig = (seconds, rate = 48000) => {
      const context = new OfflineAudioContext(2, Math.round(seconds * rate), rate);
      const rig = SoundLab.createRig(context);
      rig.master.gain.value = 1;
      rig.filter.frequency.value = rate / 2;
      rig.setBackground('white');
      return { context, rig, timer: rig.timer };
    };
  });
});

function assertFollows(worst, what) {
  assert.ok(worst.error < 0.005, `${what}: off by ${worst.error} at ${worst.time} s`);
}

test('a length of 0, a negative one or no number at all means no end, even in the middle of a fade', async () => {
  const seen = await page.evaluate(async () => {
    const lengths = [0, -5, -0.5, 'soon', NaN, undefined, null];
    const { context, timer } = envelopeRig(1.2);
    const states = [];
    rigProbe.at(context, 0.2, () => timer.reset(1));
    // At 0.4 s the envelope is on its way down (0.8); each of these lifts it back to 1.
    rigProbe.at(context, 0.4, () => {
      for (const length of lengths) {
        timer.reset(length);
        states.push({ length: String(length), end: timer.end, remaining: timer.remaining() });
      }
    });
    const out = await context.startRendering();
    return {
      states,
      envelope: rigProbe.worstError(out, 0, 0.2, 1.2, (t) => (t < 0.4 ? 1 - (t - 0.2) : 1)),
    };
  });
  for (const state of seen.states) {
    assert.deepEqual(state, { length: state.length, end: null, remaining: Infinity }, `reset(${state.length})`);
  }
  assertFollows(seen.envelope, 'back to 1 at once and held there');
});

test('a length given as text counts as its number; an endless length means no end', async () => {
  const seen = await page.evaluate(async () => {
    const { context, timer } = envelopeRig(0.5);
    const states = {};
    rigProbe.at(context, 0.2, () => {
      timer.reset('300');
      states.text = [timer.end, timer.remaining()];
      timer.reset(Infinity);
      states.endless = [timer.end, timer.remaining()];
    });
    const out = await context.startRendering();
    return { states, envelope: rigProbe.worstError(out, 0, 0.15, 0.5, () => 1) };
  });
  assert.deepEqual(seen.states.text, [300.2, 300]);
  assert.deepEqual(seen.states.endless, [null, Infinity]);
  assertFollows(seen.envelope, 'full level throughout');
});

test('reset(1) fades over that one second; remaining() is exactly 0 at and after the end', async () => {
  const seen = await page.evaluate(async () => {
    const { context, timer } = envelopeRig(2);
    const remaining = {};
    rigProbe.at(context, 0.2, () => {
      timer.reset(1);
      remaining.start = timer.remaining();
      remaining.end = timer.end;
    });
    rigProbe.at(context, 0.68, () => (remaining.middle = timer.remaining()));
    rigProbe.at(context, 1.2, () => (remaining.atEnd = timer.remaining()));
    rigProbe.at(context, 1.6, () => (remaining.after = timer.remaining()));
    const out = await context.startRendering();
    return {
      remaining,
      envelope: rigProbe.worstError(out, 0, 0.15, 2, (t) => (t < 0.2 ? 1 : Math.max(0, 1.2 - t))),
    };
  });
  assert.equal(seen.remaining.start, 1);
  assert.equal(seen.remaining.end, 1.2);
  assert.ok(Math.abs(seen.remaining.middle - 0.52) < 1e-9, `on the way: ${seen.remaining.middle}`);
  assert.ok(Object.is(seen.remaining.atEnd, 0), `at the end: ${seen.remaining.atEnd}`);
  assert.ok(Object.is(seen.remaining.after, 0), `after the end: ${seen.remaining.after}`);
  assertFollows(seen.envelope, 'a 1 s session fades from its start');
});

test('reset(300) holds for 298 s, fades to 0 over the last 2 s and stays silent', async () => {
  // 3200 Hz keeps the render short and puts 298, 300 and 301 s on render-quantum edges.
  const seen = await page.evaluate(async () => {
    const { context, timer } = envelopeRig(302, 3200);
    timer.reset(300);
    const remaining = {};
    for (const t of [150, 298, 299, 300, 301]) rigProbe.at(context, t, () => (remaining[t] = timer.remaining()));
    const out = await context.startRendering();
    const envelope = (t) => (t < 298 ? 1 : Math.max(0, (300 - t) / 2));
    return {
      remaining,
      held: rigProbe.worstError(out, 0, 0.2, 298, envelope),
      fade: rigProbe.worstError(out, 0, 298, 300, envelope),
      silent: rigProbe.worstError(out, 1, 300, 302, () => 0),
    };
  });
  assert.deepEqual(seen.remaining, { 150: 150, 298: 2, 299: 1, 300: 0, 301: 0 });
  assert.ok(Object.is(seen.remaining[301], 0), 'never a negative number, nor -0');
  assertFollows(seen.held, 'full level until 2 s before the end');
  assertFollows(seen.fade, 'a linear fade over the last 2 s');
  assertFollows(seen.silent, 'silence after the end');
});

test('reset during the final fade returns to 1 at once and counts the new length from then', async () => {
  const seen = await page.evaluate(async () => {
    const { context, timer } = envelopeRig(3);
    const after = {};
    rigProbe.at(context, 0.2, () => timer.reset(1));
    rigProbe.at(context, 0.6, () => {
      timer.reset(2);
      after.end = timer.end;
      after.remaining = timer.remaining();
    });
    const out = await context.startRendering();
    // A 2 s session fades over its whole length: from 1 at 0.6 s to 0 at 2.6 s.
    const envelope = (t) => (t < 0.6 ? 1 - (t - 0.2) : Math.max(0, 1 - (t - 0.6) / 2));
    return { after, envelope: rigProbe.worstError(out, 0, 0.2, 3, envelope), jump: rigProbe.sampleAt(out, 0, [0.598, 0.6027]) };
  });
  assert.equal(seen.after.end, 2.6);
  assert.equal(seen.after.remaining, 2);
  assert.ok(seen.jump[0] < 0.61 && seen.jump[1] > 0.99, `the envelope must jump back to 1: ${seen.jump}`);
  assertFollows(seen.envelope, 'the new session from the moment of reset');
});

test('remaining() stands still while a realtime context is suspended', async () => {
  const seen = await page.evaluate(async () => {
    const context = new AudioContext();
    try {
      const { timer } = SoundLab.createRig(context);
      await context.resume();
      await rigProbe.until(() => context.currentTime > 0.05, 'the audio clock runs');
      timer.reset(60);
      await context.suspend();
      const readings = [timer.remaining()];
      for (let i = 0; i < 3; i++) {
        await new Promise((resolve) => setTimeout(resolve, 150));
        readings.push(timer.remaining());
      }
      await context.resume();
      const paused = readings[0];
      await rigProbe.until(() => timer.remaining() < paused - 0.05, 'remaining() counts down again after resume');
      return { readings, state: context.state };
    } finally {
      await context.close();
    }
  });
  assert.ok(seen.readings[0] > 59 && seen.readings[0] <= 60, `just after reset(60): ${seen.readings[0]}`);
  assert.deepEqual(seen.readings, new Array(4).fill(seen.readings[0]), 'frozen while suspended');
  assert.equal(seen.state, 'running');
});

test('SessionTimer on its own: stores its context and envelope, has no end and schedules nothing', async () => {
  const seen = await page.evaluate(async () => {
    const context = new OfflineAudioContext(1, 4800, 48000);
    const envelope = context.createGain();
    envelope.gain.value = 0.5;
    const timer = new SoundLab.SessionTimer(context, envelope);
    const source = context.createConstantSource();
    source.connect(envelope).connect(context.destination);
    source.start();
    const out = await context.startRendering();
    return {
      fields: [timer.context === context, timer.envelope === envelope, timer.end, timer.remaining()],
      level: rigProbe.worstError(out, 0, 0, 0.1, () => 0.5),
    };
  });
  assert.deepEqual(seen.fields, [true, true, null, Infinity]);
  assertFollows(seen.level, 'the envelope keeps its own level');
});
