// Presets and the Session length: what each preset sets and leaves, the
// countdown it shows, and how both restart a playing session.
import { after, before, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, load, newPage } from './support/browser.mjs';
import { audioShims } from './support/audio-shims.mjs';
import { clickToggle, events, moveSliders, readControls, readTransport, watchEvents } from './support/session.mjs';

let browser;
let page;

before(async () => {
  browser = await launchBrowser();
  ({ page } = await newPage(browser, { initScripts: [audioShims] }));
});

after(async () => {
  await browser?.close();
});

beforeEach(async () => {
  await load(page);
});

const presets = [
  { key: 'focus', background: 'brown', ambience: '85', binaural: '12', beat: '16', tone: '80', duration: '1800', countdown: '30:00', toneText: '9,146 Hz', right: 236 },
  { key: 'unwind', background: 'surf', ambience: '85', binaural: '10', beat: '8', tone: '65', duration: '1200', countdown: '20:00', toneText: '5,086 Hz', right: 228 },
  { key: 'meditation', background: 'pink', ambience: '65', binaural: '15', beat: '6', tone: '65', duration: '1200', countdown: '20:00', toneText: '5,086 Hz', right: 226 },
  { key: 'nap', background: 'surf', ambience: '80', binaural: '10', beat: '4', tone: '55', duration: '1200', countdown: '20:00', toneText: '3,439 Hz', right: 224 },
];

const remaining = () => page.evaluate(() => window.__audio.rig().timer.remaining());

test('each preset sets its six controls and the countdown at once, and leaves Volume and Balance', async () => {
  for (const preset of presets) {
    await load(page);
    await moveSliders(page, { volume: 37, balance: -40 });
    await watchEvents(page);
    await page.selectOption('#program', preset.key);
    const shown = await readControls(page);
    for (const id of ['background', 'ambience', 'binaural', 'beat', 'tone', 'duration']) {
      assert.equal(shown[id], preset[id], `${preset.key}: ${id}`);
    }
    assert.deepEqual(
      [shown.volume, shown.balance, shown['volume-value'], shown['balance-value']],
      ['37', '-40', '37%', '40% L'],
      `${preset.key} leaves Volume and Balance`,
    );
    assert.equal(shown.program, preset.key, 'Program keeps the preset');
    assert.equal(shown['tone-value'], preset.toneText);
    assert.equal(shown['binaural-value'], `${preset.binaural}%`);
    assert.equal(shown['tone-pair'], `Left 220 Hz · right ${preset.right} Hz`);
    const transport = await readTransport(page);
    assert.deepEqual([transport.countdown, transport.badge], [preset.countdown, 'READY'], `${preset.key} before play`);
    assert.equal((await events(page)).changes, 0, 'a preset fires no "tovmerechange"');
  }
  assert.equal(await page.evaluate(() => window.__audio.contexts.length), 0, 'no audio before play');
});

test('choosing "Custom mix" changes nothing but Program', async () => {
  await page.selectOption('#program', 'meditation');
  const before = await readControls(page);
  const countdown = (await readTransport(page)).countdown;
  await page.selectOption('#program', 'custom');
  assert.deepEqual(await readControls(page), { ...before, program: 'custom' });
  assert.equal((await readTransport(page)).countdown, countdown);
});

test('after a preset, Volume and Balance keep its name and the other controls make the mix custom', async () => {
  await page.selectOption('#program', 'focus');
  await moveSliders(page, { volume: 80, balance: 10 });
  assert.equal(await page.inputValue('#program'), 'focus');
  await page.selectOption('#duration', '600');
  assert.equal(await page.inputValue('#program'), 'custom', 'a Session length makes the mix custom');
  assert.equal((await readTransport(page)).countdown, '10:00');
});

test('a preset while playing crossfades only when its background differs, and restarts the countdown', async () => {
  await page.selectOption('#duration', '300');
  await clickToggle(page);
  const sources = () => page.evaluate(() => window.__audio.bufferSources);
  assert.equal(await sources(), 1, 'brown noise from one source');
  await page.evaluate(() => window.__audio.shift(100));
  await page.waitForFunction(() => document.getElementById('countdown').textContent.startsWith('03:'));

  await page.selectOption('#program', 'focus');
  assert.equal(await sources(), 1, 'Focus is brown noise too: no new source');
  assert.match((await readTransport(page)).countdown, /^(30:00|29:59)$/);
  assert.ok((await remaining()) > 1795, 'the session restarted with the preset length');

  await page.selectOption('#program', 'unwind');
  assert.equal(await sources(), 2, 'surf fades in from a new source');
  assert.ok((await remaining()) > 1195);
  assert.equal((await readTransport(page)).badge, 'PLAYING');
});

test('a Session length while playing restarts the countdown from the new length', async () => {
  await page.selectOption('#duration', '600');
  await clickToggle(page);
  await watchEvents(page);
  await page.evaluate(() => window.__audio.shift(100));
  await page.waitForFunction(() => document.getElementById('countdown').textContent.startsWith('08:'));
  await page.selectOption('#duration', '1200');
  assert.match((await readTransport(page)).countdown, /^(20:00|19:59)$/);
  assert.ok((await remaining()) > 1195);
  assert.equal((await events(page)).changes, 0, 'no "tovmerechange" for a Session length');
  assert.equal((await readTransport(page)).badge, 'PLAYING');
});
