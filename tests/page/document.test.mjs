// The page document as it stands in the joined file: every id, text, attribute,
// range and option the scripts and the user rely on.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, load, newPage } from './support/browser.mjs';
import { pageBytes, pageText } from './support/page-source.mjs';

const ids = {
  'mix-name': 'div', 'play-badge': 'span', 'sound-visual': 'canvas', motion: 'button',
  'audio-toggle': 'button', 'audio-stop': 'button', 'audio-state': 'p', 'audio-level': 'div',
  'level-value': 'span', volume: 'input', 'volume-value': 'output', tone: 'input',
  'tone-value': 'output', balance: 'input', 'balance-value': 'output', program: 'select',
  background: 'select', 'ambience-value': 'output', ambience: 'input', 'binaural-value': 'output',
  binaural: 'input', 'beat-value': 'output', beat: 'input', 'tone-pair': 'span', duration: 'select',
  countdown: 'output',
};

// selector → what the element must be: its tag, exact text, attributes (null: absent).
const elements = [
  ['html', { attrs: { lang: 'en' } }],
  ['head > meta:nth-child(1)', { attrs: { charset: 'utf-8' } }],
  ['head > meta:nth-child(2)', { attrs: { name: 'viewport', content: 'width=device-width, initial-scale=1, viewport-fit=cover' } }],
  ['head > meta:nth-child(3)', { attrs: { name: 'theme-color', content: '#081713' } }],
  ['head > meta:nth-child(4)', { attrs: { name: 'apple-mobile-web-app-capable', content: 'yes' } }],
  ['head > meta:nth-child(5)', { attrs: { name: 'apple-mobile-web-app-title', content: 'tovmere' } }],
  ['head > meta:nth-child(6)', { attrs: { 'http-equiv': 'Content-Security-Policy' } }],
  ['head > title:nth-child(7)', { text: 'tovmere · sound machine' }],
  ['head > style:nth-child(8)', { attrCount: 0 }],
  ['main > header > div.wordmark', { text: 'tovmere', html: 'tov<span>mere</span>' }],
  ['main > header > div.live', { text: 'LOCAL SOUND MACHINE' }],
  ['main > div.intro > div:not([class]) > div.small', { text: 'Your sound. Your moment.' }],
  ['main > div.intro > div:not([class]) > h1', { text: 'Find your quiet.' }],
  ['main > div.intro > p', { html: 'A spectrum of sound.<br>A little room to reconnect.' }],
  ['main > div.quick-presets', { attrs: { 'aria-label': 'Quick sound mixes' } }],
  ['main > div.quick-presets > button:nth-child(1)', { text: 'Focus', attrs: { 'data-preset': 'focus', 'aria-pressed': 'false' } }],
  ['main > div.quick-presets > button:nth-child(2)', { text: 'Unwind', attrs: { 'data-preset': 'unwind', 'aria-pressed': 'false' } }],
  ['main > div.quick-presets > button:nth-child(3)', { text: 'Meditation', attrs: { 'data-preset': 'meditation', 'aria-pressed': 'false' } }],
  ['main > div.quick-presets > button:nth-child(4)', { text: 'Power nap', attrs: { 'data-preset': 'nap', 'aria-pressed': 'false' } }],
  ['main > section.player', { attrs: { 'aria-label': 'Sound player' } }],
  ['section.player > div.track > div.art', { text: '≈', attrs: { 'aria-hidden': 'true' } }],
  ['div.track > div:not([class]) > div.trackname#mix-name', { text: 'Your own mix' }],
  ['div.track > div:not([class]) > div.subtitle', { text: 'Generated on your device' }],
  ['div.track > span.pill#play-badge', { text: 'READY' }],
  ['section.player > div.visual > canvas#sound-visual', { attrs: { 'aria-label': 'Gentle decorative sound waves', width: null, height: null } }],
  ['div.visual > span.caption', { text: 'A MOMENT TO RECONNECT' }],
  ['div.visual > button#motion', { text: 'Pause motion', attrs: { 'aria-pressed': 'false' } }],
  ['div.instrument > div.transport > button.primary#audio-toggle', { text: 'Play session', attrs: { 'aria-pressed': 'false' } }],
  ['div.transport > button#audio-stop', { text: 'Stop' }],
  ['div.transport > p#audio-state', { text: 'Audio off · press play to listen', attrs: { role: 'status' } }],
  ['div.transport > div.output-level > div.meter > div.fill#audio-level', { text: '' }],
  ['div.output-level > span#level-value', { text: 'Silent' }],
  ['label.field > span.timer-line > output#countdown', { text: '∞', attrs: { 'aria-label': 'Time remaining' } }],
  ['label.field > span.beat-readout#tone-pair', { text: 'Left 220 Hz · right 230 Hz' }],
  ['div.session-panel > p.session-note', { text: 'Presets set the sound mix, tone spacing, and timer. Use stereo headphones for separate left/right tones. The timer gently fades the sound. Preset names describe mixes, not guaranteed outcomes.' }],
  ['main > footer > span:nth-child(1)', { text: 'Sound for your routine. Not a medical treatment.' }],
  ['main > footer > span:nth-child(2)', { text: 'Local audio · no account · no microphone' }],
];

// id, caption, aria-label, min, max, default, readout id, readout text, readout has `for`
const ranges = [
  ['volume', 'Volume', 'Noise volume', '0', '100', '20', 'volume-value', '20%', true],
  ['tone', 'Tone', 'Noise tone', '0', '100', '100', 'tone-value', 'Open', true],
  ['balance', 'Balance', 'Noise balance', '-100', '100', '0', 'balance-value', 'Center', true],
  ['ambience', 'Ambience', 'Ambience mix', '0', '100', '100', 'ambience-value', '100%', false],
  ['binaural', 'Binaural tones', 'Binaural tone mix', '0', '100', '0', 'binaural-value', 'Off', false],
  ['beat', 'Beat spacing', 'Beat spacing', '1', '40', '10', 'beat-value', '10 Hz', false],
];

const selects = [
  ['program', 'Program', 'Audio program', 'custom', null,
    [['custom', 'Custom mix'], ['focus', 'Focus'], ['unwind', 'Unwind'], ['meditation', 'Meditation'], ['nap', 'Power nap']]],
  ['background', 'Background', 'Ambient background', 'brown', 'brown',
    [['white', 'White noise'], ['pink', 'Pink noise'], ['brown', 'Brown noise'], ['surf', 'Beach surf · synthesized']]],
  ['duration', 'Session length', 'Session length', '0', null,
    [['0', 'Continuous'], ['300', '5 minutes'], ['600', '10 minutes'], ['1200', '20 minutes'], ['1800', '30 minutes'],
      ['3600', '1 hour'], ['7200', '2 hours'], ['14400', '4 hours'], ['28800', '8 hours']]],
];

let browser;
let page;

before(async () => {
  browser = await launchBrowser();
  ({ page } = await newPage(browser));
  // The markup alone: parsed without running a script or applying the policy.
  await page.setContent('<!doctype html><title>blank</title>');
  await page.evaluate((text) => {
    window.parsed = new DOMParser().parseFromString(text, 'text/html');
  }, pageText);
});

after(() => browser?.close());

describe('the document markup', () => {
  test('has exactly the 26 ids, each once, on the right kind of element', async () => {
    const found = await page.evaluate(() =>
      [...window.parsed.querySelectorAll('[id]')].map((element) => [element.id, element.localName]));
    assert.deepEqual(Object.fromEntries(found), ids);
    assert.equal(found.length, 26, 'an id is used twice');
  });

  test('every fixed element has its text and attributes', async () => {
    const problems = await page.evaluate((rows) => {
      const out = [];
      for (const [selector, want] of rows) {
        const matches = window.parsed.querySelectorAll(selector);
        if (matches.length !== 1) { out.push(`${selector}: ${matches.length} matches`); continue; }
        const element = matches[0];
        if ('text' in want && element.textContent !== want.text) out.push(`${selector}: text ${JSON.stringify(element.textContent)}`);
        if ('html' in want && element.innerHTML !== want.html) out.push(`${selector}: markup ${JSON.stringify(element.innerHTML)}`);
        if ('attrCount' in want && element.attributes.length !== want.attrCount) out.push(`${selector}: ${element.attributes.length} attributes`);
        for (const [name, value] of Object.entries(want.attrs ?? {})) {
          if (element.getAttribute(name) !== value) out.push(`${selector}: ${name}=${JSON.stringify(element.getAttribute(name))}`);
        }
      }
      return out;
    }, elements);
    assert.deepEqual(problems, []);
  });

  test('the body holds main and then the three scripts, without attributes', async () => {
    const outline = await page.evaluate(() => [...window.parsed.body.children].map((e) => `${e.localName}:${e.attributes.length}`));
    assert.deepEqual(outline, ['main:0', 'script:0', 'script:0', 'script:0']);
    const sections = await page.evaluate(() => [...window.parsed.querySelector('main').children].map((e) => e.className ? `${e.localName}.${e.className}` : e.localName));
    assert.deepEqual(sections, ['header', 'div.intro', 'div.quick-presets', 'section.player', 'footer']);
    const card = await page.evaluate(() => [...window.parsed.querySelector('section.player').children].map((e) => e.className));
    assert.deepEqual(card, ['track', 'visual', 'instrument', 'session-panel']);
  });

  test('range inputs have their captions, labels, limits, defaults and readouts', async () => {
    const actual = await page.evaluate((rows) => rows.map(([id, , , , , , readoutId]) => {
      const input = window.parsed.getElementById(id);
      const label = input.closest('label');
      const readout = window.parsed.getElementById(readoutId);
      return [id, label.firstChild.nodeType === 3 ? label.firstChild.textContent : label.querySelector('.field-top').firstChild.textContent,
        input.getAttribute('aria-label'), input.getAttribute('min'), input.getAttribute('max'), input.getAttribute('value'),
        readoutId, readout.textContent, readout.getAttribute('for') === id,
        input.type, input.hasAttribute('step'), readout.localName];
    }), ranges);
    assert.deepEqual(actual, ranges.map((row) => [...row, 'range', false, 'output']));
  });

  test('each knob label holds caption, knob, input and readout in that order', async () => {
    const knobs = await page.evaluate(() => [...window.parsed.querySelectorAll('label.knob-control')].map((label) =>
      [...label.childNodes].map((node) => node.nodeType === 3 ? `text:${node.textContent}` :
        `${node.localName}${node.className ? '.' + node.className : ''}${node.getAttribute('aria-hidden') ? '[hidden]' : ''}`)));
    assert.deepEqual(knobs, ['Volume', 'Tone', 'Balance'].map((caption) =>
      [`text:${caption}`, 'div.knob[hidden]', 'input', 'output']));
  });

  test('selects have their options in order and their default choice', async () => {
    const actual = await page.evaluate((rows) => rows.map(([id]) => {
      const select = window.parsed.getElementById(id);
      const marked = [...select.options].filter((option) => option.hasAttribute('selected')).map((option) => option.value);
      return [id, select.closest('label').firstChild.textContent, select.getAttribute('aria-label'), select.value,
        marked[0] ?? null, [...select.options].map((option) => [option.value, option.textContent])];
    }), selects);
    assert.deepEqual(actual, selects);
  });

  test('the session panel holds its six fields and the note in order', async () => {
    const fields = await page.evaluate(() => [...window.parsed.querySelector('.session-panel').children].map((e) =>
      `${e.localName}.${e.className}:${e.querySelector('select, input')?.id ?? ''}`));
    assert.deepEqual(fields, ['label.field:program', 'label.field:background', 'label.field:ambience',
      'label.field:binaural', 'label.field:beat', 'label.field:duration', 'p.session-note:']);
  });

  test('carries no event-handler and no style attribute', async () => {
    const offenders = await page.evaluate(() => [...window.parsed.querySelectorAll('*')].flatMap((element) =>
      [...element.attributes].filter((a) => a.name.startsWith('on') || a.name === 'style').map((a) => `${element.localName} ${a.name}`)));
    assert.deepEqual(offenders, []);
  });

  test('has line breaks only between knob labels and session fields, and none between Play and Stop', async () => {
    const breaks = await page.evaluate(() => {
      const walker = window.parsed.createTreeWalker(window.parsed.querySelector('main'), NodeFilter.SHOW_TEXT);
      const out = [];
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.textContent.trim() === '') out.push(`${node.parentNode.className}:${JSON.stringify(node.textContent)}`);
      }
      return out;
    });
    assert.deepEqual(breaks, [...Array(4).fill('knobs:"\\n"'), ...Array(7).fill('session-panel:"\\n"')]);
    const adjacent = await page.evaluate(() => window.parsed.getElementById('audio-toggle').nextSibling?.id);
    assert.equal(adjacent, 'audio-stop');
  });
});

describe('the text encoding', () => {
  test('declares UTF-8 and begins with the document type', () => {
    assert.ok(pageText.startsWith('<!doctype html>'), 'no document type first');
  });

  test('non-ASCII characters stand as themselves, never as references', () => {
    for (const [char, bytes] of [['·', 'c2b7'], ['≈', 'e28988'], ['∞', 'e2889e'], ['●', 'e2978f']]) {
      assert.ok(pageBytes.includes(Buffer.from(bytes, 'hex')), `${char} is missing as UTF-8 bytes ${bytes}`);
    }
    assert.doesNotMatch(pageText, /&(#\d+|#x[0-9a-f]+|middot|asymp|infin);/i);
  });
});

describe('the page once its scripts have run', () => {
  test('shows every control at its default, with the texts the markup carries', async () => {
    const { page: live, context } = await newPage(browser);
    await load(live);
    const state = await live.evaluate(() => ({
      texts: ['volume-value', 'tone-value', 'balance-value', 'ambience-value', 'binaural-value', 'beat-value',
        'tone-pair', 'countdown', 'level-value', 'play-badge', 'audio-state', 'audio-toggle', 'mix-name', 'motion']
        .map((id) => document.getElementById(id).textContent),
      values: ['volume', 'tone', 'balance', 'ambience', 'binaural', 'beat', 'program', 'background', 'duration']
        .map((id) => document.getElementById(id).value),
    }));
    assert.deepEqual(state.texts, ['20%', 'Open', 'Center', '100%', 'Off', '10 Hz', 'Left 220 Hz · right 230 Hz',
      '∞', 'Silent', 'READY', 'Audio off · press play to listen', 'Play session', 'Your own mix', 'Pause motion']);
    assert.deepEqual(state.values, ['20', '100', '0', '100', '0', '10', 'custom', 'brown', '0']);
    await context.close();
  });
});
