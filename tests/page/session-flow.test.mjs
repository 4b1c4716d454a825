// One whole session as a listener goes through it: play, pause, resume, a
// preset, the end of a timed session (on a shifted audio clock), play again,
// stop. Each step leaves a screenshot in the artifacts folder to look at.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { artifactPath, launchBrowser, load, newPage } from './support/browser.mjs';
import { audioShims } from './support/audio-shims.mjs';
import { clickStop, clickToggle, readTransport, waitForBadge, waitForTransportIdle } from './support/session.mjs';

let browser;
let page;
let errors;

before(async () => {
  browser = await launchBrowser();
  ({ page, consoleErrors: errors } = await newPage(browser, { initScripts: [audioShims] }));
  await load(page);
});

after(async () => {
  await browser?.close();
});

async function step(name, expected) {
  const shown = await readTransport(page);
  for (const [key, value] of Object.entries(expected)) {
    if (value instanceof RegExp) assert.match(shown[key], value, `${name}: ${key}`);
    else assert.equal(shown[key], value, `${name}: ${key}`);
  }
  await page.screenshot({ path: artifactPath(`session-flow-${name}.png`) });
}

const meterReading = () => page.waitForFunction(() => document.getElementById('level-value').textContent.endsWith(' dBFS'));

test('play, pause, resume, preset, session end, play again and stop', async () => {
  await step('1-ready', { badge: 'READY', toggle: 'Play session', countdown: '∞', level: 'Silent' });

  await page.selectOption('#duration', '300');
  await clickToggle(page);
  await meterReading();
  await step('2-playing', { badge: 'PLAYING', toggle: 'Pause session', countdown: /^0[45]:\d\d$/, level: /dBFS$/ });

  await clickToggle(page);
  await step('3-paused', { badge: 'READY', toggle: 'Play session', status: 'Audio off · press play to listen', level: 'Silent' });

  await clickToggle(page);
  await step('4-resumed', { badge: 'PLAYING', toggle: 'Pause session' });

  await page.getByLabel('Audio program').selectOption('meditation');
  await meterReading();
  await step('5-preset', { badge: 'PLAYING', countdown: /^(20:00|19:5\d)$/ });

  await page.evaluate(() => window.__audio.shift(window.__audio.rig().timer.remaining() - 1));
  await waitForBadge(page, 'COMPLETE');
  await waitForTransportIdle(page);
  await step('6-complete', { badge: 'COMPLETE', status: 'Session complete · audio faded out', countdown: '00:00', level: 'Silent' });

  await clickToggle(page);
  await meterReading();
  await step('7-again', { badge: 'PLAYING', countdown: /^(20:00|19:5\d)$/, level: /dBFS$/ });

  await clickStop(page);
  await step('8-stopped', { badge: 'READY', toggle: 'Play session', countdown: '20:00', level: 'Silent' });
  assert.deepEqual(errors, []);
});
