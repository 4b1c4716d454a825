// Readouts are written only when their text changes, and a playing session's
// ticks build no text that would not change: a mutation observer over the
// readouts, and a spy on every text, meter width and number formatting while
// the test runs the page's ticks itself on a clock moved forward.
import { after, before, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, load, newPage } from './support/browser.mjs';
import { audioShims } from './support/audio-shims.mjs';
import { writeSpy } from './support/write-spy.mjs';
import { clickToggle, moveSliders, readoutIds, readTransport } from './support/session.mjs';

let browser;
let page;
let errors;

before(async () => {
  browser = await launchBrowser();
  ({ page, consoleErrors: errors } = await newPage(browser, { initScripts: [audioShims, writeSpy] }));
});

after(() => browser?.close());

beforeEach(async () => {
  await load(page);
  errors.length = 0;
});

// Every element the controller writes text into.
const written = [...readoutIds, 'audio-toggle', 'play-badge', 'audio-state', 'countdown', 'level-value'];

// Runs `step` in the page and returns the ids whose text a mutation observer
// saw change meanwhile, with their texts then.
function mutationsDuring(step, arg) {
  return page.evaluate(
    async ([ids, body, value]) => {
      const seen = [];
      const observer = new MutationObserver((records) => {
        for (const record of records) {
          const element = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
          if (!seen.some((entry) => entry.id === element.id)) seen.push({ id: element.id });
        }
      });
      for (const id of ids) {
        observer.observe(document.getElementById(id), { childList: true, characterData: true, subtree: true });
      }
      await new Function('value', `return (${body})(value);`)(value);
      await new Promise((resolve) => setTimeout(resolve, 0));
      for (const record of observer.takeRecords()) {
        const element = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
        if (!seen.some((entry) => entry.id === element.id)) seen.push({ id: element.id });
      }
      observer.disconnect();
      return seen.map(({ id }) => ({ id, text: document.getElementById(id).textContent }));
    },
    [written, step.toString(), arg],
  );
}

test('a readout given the text it shows is not written again; a new text is written', async () => {
  const input = (values) => {
    for (const [id, value] of Object.entries(values)) {
      const element = document.getElementById(id);
      element.value = String(value);
      element.dispatchEvent(new Event('input', { bubbles: true }));
    }
  };
  const cases = [
    { what: 'Volume and Balance at the values they have', values: { volume: 20, balance: 0 }, changed: [] },
    { what: 'Volume 30', values: { volume: 30 }, changed: [{ id: 'volume-value', text: '30%' }] },
    { what: 'Volume 30 again', values: { volume: 30 }, changed: [] },
    {
      what: 'Beat spacing 12',
      values: { beat: 12 },
      changed: [
        { id: 'beat-value', text: '12 Hz' },
        { id: 'tone-pair', text: 'Left 220 Hz · right 232 Hz' },
      ],
    },
    { what: 'Tone 100 and Binaural tones 0, as they are', values: { tone: 100, binaural: 0 }, changed: [] },
  ];
  for (const { what, values, changed } of cases) {
    assert.deepEqual(await mutationsDuring(input, values), changed, what);
  }

  // Not playing, the ticks and a preset chosen twice rewrite nothing the second time.
  const ticks = (count) => new Promise((resolve) => setTimeout(resolve, count * 150));
  assert.deepEqual(await mutationsDuring(ticks, 4), [], 'four ticks before play: the "∞" and the rest stay');
  const focus = () => document.querySelector('[data-preset="focus"]').click();
  assert.ok((await mutationsDuring(focus)).some(({ id, text }) => id === 'countdown' && text === '30:00'), 'Focus shows its length');
  assert.deepEqual(await mutationsDuring(focus), [], 'Focus again');
  assert.deepEqual(errors, []);
});

// Plays a session, stops the page's own interval and from then on runs its
// ticks in the page, each 150 ms later on the audio clock, with the analyser
// giving a steady block at the level the test sets. Returns, for each tick
// run, what it wrote and how many numbers it formatted.
async function playAndStep(duration) {
  await page.selectOption('#duration', duration);
  await clickToggle(page);
  await page.evaluate(() => {
    const writes = window.__writes;
    clearInterval(writes.interval.id);
    window.__level = 0.01;
    window.__audio.rig().analyser.getFloatTimeDomainData = (block) => block.fill(window.__level);
    writes.meterWrites();
    window.__step = (count) => {
      const ticks = [];
      for (let i = 0; i < count; i++) {
        window.__audio.shift(0.15);
        writes.texts = [];
        writes.formatted = 0;
        writes.on = true;
        writes.interval.callback();
        writes.on = false;
        ticks.push({ texts: writes.texts, widths: writes.meterWrites(), formatted: writes.formatted });
      }
      return ticks;
    };
  });
  return (count, level) =>
    page.evaluate(
      ([n, value]) => {
        if (value !== undefined) window.__level = value;
        return window.__step(n);
      },
      [count, level],
    );
}

const amplitude = (dbfs) => 10 ** (dbfs / 20);
const quiet = (tick) => tick.texts.length === 0 && tick.widths === 0 && tick.formatted === 0;

test('a playing continuous session: after the first tick, a tick with the same level writes and formats nothing', async () => {
  const step = await playAndStep('0');
  const [first, ...rest] = await step(400, amplitude(-40));
  assert.deepEqual(
    first.texts.map(({ id, text }) => [id, text]),
    [['level-value', '-40 dBFS']],
  );
  assert.equal(first.widths, 1, 'the meter filled');
  assert.equal(rest.filter((tick) => !quiet(tick)).length, 0, 'ticks that wrote or formatted something');

  // A level that moves within the same whole dBFS moves the meter's width only;
  // one that crosses to another whole number writes the text once.
  const cases = [
    { dbfs: -40.3, texts: [], widths: 1 },
    { dbfs: -39.6, texts: [], widths: 1, note: 'rounds to -40 again' },
    { dbfs: -43.2, texts: ['-43 dBFS'], widths: 1 },
    { dbfs: -0.4, texts: ['-0 dBFS'], widths: 1 },
    { dbfs: 0.4, texts: ['0 dBFS'], widths: 1, note: 'past full scale: a full meter' },
    { dbfs: 0.45, texts: [], widths: 0, note: 'still a full meter, still 0' },
    { dbfs: -120, texts: ['Silent'], widths: 1 },
    { dbfs: -110, texts: [], widths: 0, note: 'still Silent, still an empty meter' },
  ];
  for (const { dbfs, texts, widths, note = '' } of cases) {
    const [changed, ...after] = await step(5, amplitude(dbfs));
    const what = `${dbfs} dBFS ${note}`;
    assert.deepEqual(changed.texts.map(({ id, text }) => [id, text]), texts.map((text) => ['level-value', text]), what);
    assert.equal(changed.widths, widths, `${what}: widths written`);
    assert.ok(after.every(quiet), `${what}: the ticks after it`);
  }
  assert.equal((await readTransport(page)).width, '0%');
  assert.deepEqual(errors, []);
});

test('a playing 5-minute session: the countdown is written once a second, each time a new text', async () => {
  const step = await playAndStep('300');
  const ticks = await step(1000, amplitude(-40)); // 150 s on the audio clock
  const all = ticks.flatMap((tick) => tick.texts);
  assert.ok(
    all.every(({ before, text }) => before !== text),
    'no write of a text the element already showed',
  );
  const countdowns = all.filter(({ id }) => id === 'countdown').map(({ text }) => text);
  // From 05:00 (or a little under) down by one second per write, none skipped.
  const seconds = countdowns.map((text) => Number(text.slice(0, -3)) * 60 + Number(text.slice(-2)));
  assert.ok(seconds.length >= 148 && seconds.length <= 151, `${seconds.length} countdown writes in 150 s`);
  assert.ok(seconds.every((value, i) => i === 0 || value === seconds[i - 1] - 1), `countdown ${countdowns.join(' ')}`);
  // About one tick in seven shows a new second; the others, at the same level, are quiet.
  const quietTicks = ticks.slice(1).filter(quiet).length;
  const countdownOnly = ticks.slice(1).filter((tick) => !quiet(tick)).every(
    (tick) => tick.texts.length === 1 && tick.texts[0].id === 'countdown' && tick.widths === 0,
  );
  assert.ok(countdownOnly, 'after the first tick only the countdown is written');
  assert.ok(quietTicks >= 840, `${quietTicks} of 999 ticks quiet`);
  assert.equal((await readTransport(page)).countdown, countdowns.at(-1));
  assert.deepEqual(errors, []);
});
