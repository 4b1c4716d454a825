// The mix name and the pressed quick-preset button follow the Program select;
// a quick-preset click applies its preset, and a second click applies it again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, newPage, load } from './support/browser.mjs';

const presetButtons = ['focus', 'unwind', 'meditation', 'nap'];

let browser;
let page;
let consoleErrors;
before(async () => {
  browser = await launchBrowser();
  ({ page, consoleErrors } = await newPage(browser));
  await load(page);
});
after(async () => {
  await browser?.close();
  assert.deepEqual(consoleErrors, [], 'the page logged errors');
});

// What the listener sees: the mix name, which buttons are pressed, and Program.
function display() {
  return page.evaluate(() => ({
    name: document.getElementById('mix-name').textContent,
    pressed: [...document.querySelectorAll('[data-preset]')]
      .filter((button) => button.getAttribute('aria-pressed') === 'true')
      .map((button) => button.dataset.preset),
    program: document.getElementById('program').value,
  }));
}

function assertCustom(shown, what) {
  assert.deepEqual(shown, { name: 'Your own mix', pressed: [], program: 'custom' }, what);
}

function assertPreset(shown, key, name, what) {
  assert.deepEqual(shown, { name, pressed: [key], program: key }, what);
}

function values(ids) {
  return page.evaluate((ids) => Object.fromEntries(ids.map((id) => [id, document.getElementById(id).value])), ids);
}

async function reload() {
  await load(page);
}

async function dragKnob(input, dy) {
  const box = await page.locator(`.knob-control:has(#${input}) .knob`).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - dy, { steps: 4 });
  await page.mouse.up();
}

describe('mix name and pressed button', () => {
  test('the page opens on "Your own mix" with no button pressed, every button reporting "false"', async () => {
    await reload();
    assertCustom(await display(), 'at start');
    const states = await page.evaluate(() =>
      [...document.querySelectorAll('[data-preset]')].map((button) => button.getAttribute('aria-pressed')),
    );
    assert.deepEqual(states, ['false', 'false', 'false', 'false']);
  });

  test('each Program choice shows its name and presses only its button', async () => {
    await reload();
    const cases = [
      { value: 'focus', name: 'Focus' },
      { value: 'unwind', name: 'Unwind' },
      { value: 'meditation', name: 'Meditation' },
      { value: 'nap', name: 'Power nap' },
      { value: 'focus', name: 'Focus' },
    ];
    for (const { value, name } of cases) {
      await page.selectOption('#program', value);
      assertPreset(await display(), value, name, `after choosing ${name}`);
    }
  });

  test('choosing "Custom mix" releases the buttons and keeps the controls', async () => {
    await reload();
    await page.selectOption('#program', 'nap');
    const ids = ['background', 'ambience', 'binaural', 'beat', 'tone', 'duration', 'volume', 'balance'];
    const before = await values(ids);
    await page.selectOption('#program', 'custom');
    assertCustom(await display(), 'after "Custom mix"');
    assert.deepEqual(await values(ids), before);
  });
});

describe('the visualizer’s own listeners', () => {
  // Program is set to "custom" behind the display's back, then the event alone
  // must bring the display up to date, or, for Volume and Balance, must not.
  const cases = [
    { id: 'program', event: 'tovmerechange', heard: true },
    { id: 'background', event: 'change', heard: true },
    { id: 'duration', event: 'change', heard: true },
    { id: 'tone', event: 'input', heard: true },
    { id: 'ambience', event: 'input', heard: true },
    { id: 'binaural', event: 'input', heard: true },
    { id: 'beat', event: 'input', heard: true },
    { id: 'volume', event: 'input', heard: false },
    { id: 'balance', event: 'input', heard: false },
  ];
  for (const { id, event, heard } of cases) {
    test(`"${event}" on ${id} ${heard ? 'refreshes' : 'leaves'} the display`, async () => {
      await page.selectOption('#program', 'unwind');
      await page.evaluate(
        ([id, event]) => {
          document.getElementById('program').value = 'custom';
          document.getElementById(id).dispatchEvent(new Event(event));
        },
        [id, event],
      );
      const shown = await display();
      if (heard) assertCustom(shown, `after ${event} on ${id}`);
      else assert.deepEqual(shown, { name: 'Unwind', pressed: ['unwind'], program: 'custom' });
    });
  }
});

describe('hand changes of the mix', () => {
  // Each starts from the Meditation preset, as a listener would after a quick preset.
  const turnsCustom = [
    { what: 'Tone by keyboard', act: () => page.focus('#tone').then(() => page.keyboard.press('ArrowLeft')) },
    { what: 'Ambience by keyboard', act: () => page.focus('#ambience').then(() => page.keyboard.press('ArrowRight')) },
    { what: 'Binaural tones by keyboard', act: () => page.focus('#binaural').then(() => page.keyboard.press('ArrowUp')) },
    { what: 'Beat spacing by keyboard', act: () => page.focus('#beat').then(() => page.keyboard.press('ArrowDown')) },
    { what: 'a Tone knob drag', act: () => dragKnob('tone', 16) },
    { what: 'a Background choice', act: () => page.selectOption('#background', 'white') },
    { what: 'a Session length choice', act: () => page.selectOption('#duration', '300') },
  ];
  for (const { what, act } of turnsCustom) {
    test(`${what} shows "Your own mix" and releases the buttons`, async () => {
      await page.selectOption('#program', 'meditation');
      assertPreset(await display(), 'meditation', 'Meditation', 'before');
      await act();
      assertCustom(await display(), `after ${what}`);
    });
  }

  const keepsPreset = [
    { what: 'Volume by keyboard', act: () => page.focus('#volume').then(() => page.keyboard.press('ArrowRight')) },
    { what: 'Balance by keyboard', act: () => page.focus('#balance').then(() => page.keyboard.press('ArrowLeft')) },
    { what: 'a Volume knob drag', act: () => dragKnob('volume', 24), id: 'volume' },
    { what: 'a Balance knob drag', act: () => dragKnob('balance', -24), id: 'balance' },
  ];
  for (const { what, act } of keepsPreset) {
    test(`${what} keeps the preset on display`, async () => {
      await page.selectOption('#program', 'meditation');
      const before = await values(['volume', 'balance']);
      await act();
      assert.notDeepEqual(await values(['volume', 'balance']), before, `${what} moved nothing`);
      assertPreset(await display(), 'meditation', 'Meditation', `after ${what}`);
    });
  }
});

describe('quick-preset buttons', () => {
  // Each preset's controls as the Program change applies them, and its countdown.
  const presets = [
    {
      key: 'focus',
      text: 'Focus',
      controls: { background: 'brown', ambience: '85', binaural: '12', beat: '16', tone: '80', duration: '1800' },
      countdown: '30:00',
    },
    {
      key: 'unwind',
      text: 'Unwind',
      controls: { background: 'surf', ambience: '85', binaural: '10', beat: '8', tone: '65', duration: '1200' },
      countdown: '20:00',
    },
    {
      key: 'meditation',
      text: 'Meditation',
      controls: { background: 'pink', ambience: '65', binaural: '15', beat: '6', tone: '65', duration: '1200' },
      countdown: '20:00',
    },
    {
      key: 'nap',
      text: 'Power nap',
      controls: { background: 'surf', ambience: '80', binaural: '10', beat: '4', tone: '55', duration: '1200' },
      countdown: '20:00',
    },
  ];

  test('a click applies the preset through Program and presses only its button', async () => {
    await reload();
    await page.focus('#volume');
    await page.keyboard.press('ArrowRight');
    for (const { key, text, controls, countdown } of presets) {
      await page.getByRole('button', { name: text, exact: true }).click();
      assertPreset(await display(), key, text, `after a click on ${text}`);
      assert.deepEqual(await values(Object.keys(controls)), controls, `controls after ${text}`);
      assert.equal(await page.textContent('#countdown'), countdown);
      assert.equal((await values(['volume'])).volume, '21', 'a preset moved Volume');
    }
    assert.deepEqual(
      await page.evaluate(() => [...document.querySelectorAll('[data-preset]')].map((b) => b.dataset.preset)),
      presetButtons,
    );
  });

  test('a second click on the pressed button applies the preset again and restarts the timer', async () => {
    await reload();
    await page.getByRole('button', { name: 'Focus', exact: true }).click();
    await page.click('#audio-toggle');
    await page.waitForFunction(() => document.getElementById('play-badge').textContent === 'PLAYING');
    await page.waitForFunction(() => document.getElementById('countdown').textContent === '29:58', null, {
      timeout: 15_000,
    });
    await page.getByRole('button', { name: 'Focus', exact: true }).click();
    assert.equal(await page.textContent('#countdown'), '30:00', 'the second click did not restart the timer');
    assertPreset(await display(), 'focus', 'Focus', 'after the second click');
    assert.equal(await page.textContent('#play-badge'), 'PLAYING');
    await page.click('#audio-stop');
    await page.waitForFunction(() => document.getElementById('play-badge').textContent === 'READY');
  });
});
