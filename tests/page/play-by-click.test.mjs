// Chromium with its autoplay rule in force: audio starts only from a user
// gesture, so a real click on "Play session" must be what starts the sound.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, load, newPage } from './support/browser.mjs';
import { audioShims } from './support/audio-shims.mjs';

let browser;
let page;

before(async () => {
  browser = await launchBrowser({ autoplay: false });
  ({ page } = await newPage(browser, { initScripts: [audioShims] }));
  await load(page);
});

after(async () => {
  await browser?.close();
});

test('a click on "Play session" starts the sound', async () => {
  await page.getByRole('button', { name: 'Play session' }).click();
  await page.waitForFunction(() => document.getElementById('play-badge').textContent === 'PLAYING');
  assert.equal(await page.evaluate(() => window.__audio.context().state), 'running');
  await page.waitForFunction(() => document.getElementById('level-value').textContent.endsWith(' dBFS'));
  assert.equal(await page.getByRole('button', { name: 'Pause session' }).count(), 1);
});
