// The page's look in each viewport mode: computed styles of the elements that
// carry the theme, the interactive states, the knob rotation, and screenshots
// of every mode for a person to look at.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { artifactPath, launchBrowser, load, newPage, pageDir } from './support/browser.mjs';

const ink = '#eef5e9';
const muted = '#a1b8ac';
const accent = '#cbff92';
const line = '#263b35';
const mono = 'ui-monospace, monospace';

// Checks that are not a plain value: line heights relative to the element's own
// font size, and the session panel's column count.
const lineHeight = (factor) => ({
  text: `${factor} × font size`,
  ok: (actual, fontSize) => Math.abs(parseFloat(actual) - factor * parseFloat(fontSize)) < 0.05,
});
const equalColumns = (count) => ({
  text: `${count} equal column(s)`,
  ok: (actual) => {
    const widths = actual.split(' ').map(parseFloat);
    return widths.length === count && widths.every((w) => Math.abs(w - widths[0]) < 0.5);
  },
});

// The wide look: [selector, pseudo-element or '', property, expected]. A string
// is compared after the browser has computed it on a scratch element, so
// '#cbff92' matches 'rgb(203, 255, 146)' and gradients match their serialisation.
const wide = [
  [':root', '', 'color-scheme', 'dark'],
  [':root', '', '--ink', ink],
  [':root', '', '--muted', muted],
  [':root', '', '--accent', accent],
  [':root', '', '--line', line],
  ['body', '', 'margin', '0px'],
  ['body', '', 'font-size', '15px'],
  ['body', '', 'font-family', 'system-ui, -apple-system, sans-serif'],
  ['body', '', 'line-height', 'normal'],
  ['body', '', 'color', ink],
  ['body', '', 'background-image', 'radial-gradient(ellipse at 80% 15%,#1b3d2e,#081713 70%)'],
  ['body', '', 'background-color', 'transparent'],
  ['main', '', 'box-sizing', 'border-box'],
  ['.knob', '::after', 'box-sizing', 'border-box'],
  ['main', '', 'max-width', '1120px'],
  ['main', '', 'padding', '30px'],
  ['header', '', 'display', 'flex'],
  ['header', '', 'justify-content', 'space-between'],
  ['header', '', 'align-items', 'center'],
  ['header', '', 'margin-bottom', '30px'],
  ['.wordmark', '', 'font-size', '30px'],
  ['.wordmark', '', 'font-weight', '650'],
  ['.wordmark', '', 'letter-spacing', '-1.5px'],
  ['.wordmark', '', 'color', ink],
  ['.wordmark span', '', 'color', accent],
  ['.live', '', 'font-size', '12px'],
  ['.live', '', 'padding', '9px 14px'],
  ['.live', '', 'border', `1px solid ${line}`],
  ['.live', '', 'border-radius', '30px'],
  ['.live', '::before', 'content', '"●"'],
  ['.live', '::before', 'color', accent],
  ['.live', '::before', 'margin-right', '8px'],
  ['.intro', '', 'display', 'flex'],
  ['.intro', '', 'justify-content', 'space-between'],
  ['.intro', '', 'align-items', 'center'],
  ['.intro', '', 'gap', '30px'],
  ['.intro', '', 'margin-bottom', '26px'],
  ['.small', '', 'font-size', '11px'],
  ['.small', '', 'letter-spacing', '2px'],
  ['.small', '', 'text-transform', 'uppercase'],
  ['.small', '', 'color', muted],
  ['h1', '', 'font-size', '40px'], // clamp(30px, 4vw, 44px) at 1000px
  ['h1', '', 'font-weight', '550'],
  ['h1', '', 'letter-spacing', '-2px'],
  ['h1', '', 'margin', '10px 0px'],
  ['.intro p', '', 'font-size', '14px'],
  ['.intro p', '', 'line-height', lineHeight(1.6)],
  ['.intro p', '', 'max-width', '360px'],
  ['.intro p', '', 'margin', '0px'],
  ['.intro p', '', 'color', muted],
  ['.quick-presets', '', 'display', 'flex'],
  ['.quick-presets', '', 'flex-wrap', 'wrap'],
  ['.quick-presets', '', 'gap', '9px'],
  ['.quick-presets', '', 'margin-bottom', '22px'],
  ['.quick-presets button', '', 'font-size', '13px'],
  ['.quick-presets button', '', 'font-family', 'system-ui, -apple-system, sans-serif'],
  ['.quick-presets button', '', 'padding', '9px 17px'],
  ['.quick-presets button', '', 'color', ink],
  ['.quick-presets button', '', 'background-color', '#243a30'],
  ['.quick-presets button', '', 'border', '1px solid #385043'],
  ['.quick-presets button', '', 'border-radius', '30px'],
  ['.quick-presets button', '', 'cursor', 'pointer'],
  ['.quick-presets button', '', 'touch-action', 'manipulation'],
  ['.player', '', 'background-color', '#111f1a'],
  ['.player', '', 'border', `1px solid ${line}`],
  ['.player', '', 'border-radius', '20px'],
  ['.player', '', 'box-shadow', '0 24px 80px #0003'],
  ['.player', '', 'overflow', 'hidden'],
  ['footer', '', 'display', 'flex'],
  ['footer', '', 'justify-content', 'space-between'],
  ['footer', '', 'gap', '20px'],
  ['footer', '', 'margin-top', '22px'],
  ['footer', '', 'font-size', '12px'],
  ['footer', '', 'line-height', lineHeight(1.6)],
  ['footer', '', 'color', '#738f83'],
  ['.track', '', 'display', 'flex'],
  ['.track', '', 'gap', '16px'],
  ['.track', '', 'align-items', 'center'],
  ['.track', '', 'padding', '18px 26px'],
  ['.art', '', 'width', '52px'],
  ['.art', '', 'height', '52px'],
  ['.art', '', 'display', 'grid'],
  ['.art', '', 'place-items', 'center'],
  ['.art', '', 'font-size', '42px'],
  ['.art', '', 'color', accent],
  ['.art', '', 'background-color', 'transparent'],
  ['.trackname', '', 'font-size', '18px'],
  ['.trackname', '', 'letter-spacing', '-0.4px'],
  ['.subtitle', '', 'font-size', '12px'],
  ['.subtitle', '', 'margin-top', '4px'],
  ['.subtitle', '', 'color', muted],
  ['.pill', '', 'background-color', '#223421'],
  ['.pill', '', 'padding', '8px 12px'],
  ['.pill', '', 'border-radius', '30px'],
  ['.pill', '', 'font-size', '10px'],
  ['.pill', '', 'letter-spacing', '1px'],
  ['.pill', '', 'color', accent],
  ['.visual', '', 'height', '225px'],
  ['.visual', '', 'min-height', '225px'],
  ['.visual', '', 'padding', '0px'],
  ['.visual', '', 'position', 'relative'],
  ['.visual', '', 'overflow', 'hidden'],
  ['.visual', '', 'background-image', 'radial-gradient(ellipse at center,#204634,#0a1913)'],
  ['canvas', '', 'display', 'block'],
  ['canvas', '', 'image-rendering', 'auto'],
  ['.caption', '', 'position', 'absolute'],
  ['.caption', '', 'left', '26px'],
  ['.caption', '', 'bottom', '20px'],
  ['.caption', '', 'font-size', '11px'],
  ['.caption', '', 'letter-spacing', '2px'],
  ['.caption', '', 'color', '#a5c1b0'],
  ['#motion', '', 'position', 'absolute'],
  ['#motion', '', 'right', '18px'],
  ['#motion', '', 'bottom', '15px'],
  ['#motion', '', 'padding', '8px 12px'],
  ['#motion', '', 'font-size', '12px'],
  ['#motion', '', 'color', ink],
  ['.instrument', '', 'display', 'flex'],
  ['.instrument', '', 'flex-wrap', 'nowrap'],
  ['.instrument', '', 'justify-content', 'space-between'],
  ['.instrument', '', 'align-items', 'center'],
  ['.instrument', '', 'gap', '15px'],
  ['.instrument', '', 'padding', '26px'],
  ['.instrument', '', 'border-top', `1px solid ${line}`],
  ['.instrument', '', 'background-image', 'linear-gradient(120deg,#182820,#101d18)'],
  ['.transport', '', 'min-width', '240px'],
  ['#audio-toggle', '', 'background-color', accent],
  ['#audio-toggle', '', 'border-color', accent],
  ['#audio-toggle', '', 'color', '#172713'],
  ['#audio-toggle', '', 'font-weight', '650'],
  ['#audio-toggle', '', 'font-size', '15px'],
  ['#audio-toggle', '', 'padding', '11px 18px'],
  ['#audio-stop', '', 'margin-left', '8px'],
  ['#audio-stop', '', 'padding', '11px 14px'],
  ['#audio-stop', '', 'font-size', '15px'],
  ['#audio-stop', '', 'font-weight', '400'],
  ['#audio-stop', '', 'color', ink],
  ['#audio-state', '', 'margin', '10px 0px 0px'],
  ['#audio-state', '', 'font-size', '12px'],
  ['#audio-state', '', 'line-height', lineHeight(1.6)],
  ['#audio-state', '', 'max-width', '530px'],
  ['#audio-state', '', 'color', muted],
  ['.output-level', '', 'display', 'flex'],
  ['.output-level', '', 'gap', '10px'],
  ['.output-level', '', 'align-items', 'center'],
  ['.output-level', '', 'margin-top', '14px'],
  ['.meter', '', 'width', '130px'],
  ['.meter', '', 'height', '4px'],
  ['.meter', '', 'margin', '0px'],
  ['.meter', '', 'background-color', '#24382e'],
  ['.meter', '', 'border-radius', '3px'],
  ['.meter', '', 'overflow', 'hidden'],
  ['#audio-level', '', 'height', '4px'],
  ['#audio-level', '', 'background-color', accent],
  ['#audio-level', '', 'transition', 'width .12s'],
  ['#level-value', '', 'font-family', mono],
  ['#level-value', '', 'font-size', '11px'],
  ['#level-value', '', 'line-height', 'normal'],
  ['#level-value', '', 'color', muted],
  ['.knobs', '', 'display', 'flex'],
  ['.knobs', '', 'flex-wrap', 'nowrap'],
  ['.knobs', '', 'gap', '18px'],
  ['.knobs', '', 'margin-top', '0px'],
  ['.knob-control', '', 'display', 'grid'],
  ['.knob-control', '', 'width', '95px'],
  ['.knob-control', '', 'justify-items', 'center'],
  ['.knob-control', '', 'row-gap', '8px'],
  ['.knob-control', '', 'font-size', '12px'],
  ['.knob-control', '', 'color', muted],
  ['.knob', '', 'width', '62px'],
  ['.knob', '', 'height', '62px'],
  ['.knob', '', 'border-radius', '50%'],
  ['.knob', '', 'background-image', 'radial-gradient(circle at 35% 25%,#53685b,#273c31 65%,#12231b)'],
  ['.knob', '', 'border', '2px solid #637767'],
  ['.knob', '', 'box-shadow', '0 5px 9px #0006,inset 0 0 0 5px #1b2d24'],
  ['.knob', '', 'position', 'relative'],
  ['.knob', '', 'cursor', 'ns-resize'],
  ['.knob', '', 'touch-action', 'none'],
  ['.knob', '', 'transform-origin', '31px 31px'],
  ['.knob', '::after', 'content', '""'],
  ['.knob', '::after', 'position', 'absolute'],
  ['.knob', '::after', 'top', '8px'],
  ['.knob', '::after', 'left', '27px'],
  ['.knob', '::after', 'width', '4px'],
  ['.knob', '::after', 'height', '16px'],
  ['.knob', '::after', 'border-radius', '3px'],
  ['.knob', '::after', 'background-color', accent],
  ['.knob-control input', '', 'width', '90px'],
  ['.knob-control input', '', 'min-height', '24px'],
  ['.knob-control input', '', 'accent-color', accent],
  ['.knob-control output', '', 'font-family', mono],
  ['.knob-control output', '', 'font-size', '11px'],
  ['.knob-control output', '', 'color', ink],
  ['.session-panel', '', 'display', 'grid'],
  ['.session-panel', '', 'grid-template-columns', equalColumns(2)],
  ['.session-panel', '', 'row-gap', '22px'],
  ['.session-panel', '', 'column-gap', '30px'],
  ['.session-panel', '', 'padding', '24px 26px'],
  ['.session-panel', '', 'border-top', `1px solid ${line}`],
  ['.session-panel', '', 'background-color', '#101c17'],
  ['.field', '', 'display', 'grid'],
  ['.field', '', 'row-gap', '9px'],
  ['.field', '', 'font-size', '12px'],
  ['.field', '', 'color', muted],
  ['.field-top', '', 'display', 'flex'],
  ['.field-top', '', 'justify-content', 'space-between'],
  ['.field-top', '', 'align-items', 'center'],
  ['#program', '', 'background-color', '#182a22'],
  ['#program', '', 'color', ink],
  ['#program', '', 'border', `1px solid ${line}`],
  ['#program', '', 'border-radius', '20px'],
  ['#program', '', 'padding', '10px'],
  ['#program', '', 'font-size', '12px'],
  ['#ambience', '', 'accent-color', accent],
  ['#ambience-value', '', 'font-family', mono],
  ['#ambience-value', '', 'font-size', '12px'],
  ['#ambience-value', '', 'color', ink],
  ['.timer-line', '', 'display', 'flex'],
  ['.timer-line', '', 'gap', '10px'],
  ['.timer-line', '', 'align-items', 'center'],
  ['#duration', '', 'flex-grow', '1'],
  ['#countdown', '', 'font-family', mono],
  ['#countdown', '', 'font-size', '20px'],
  ['#countdown', '', 'color', accent],
  ['#countdown', '', 'text-align', 'right'],
  ['#countdown', '', 'min-width', '92px'],
  ['.beat-readout', '', 'font-size', '11px'],
  ['.beat-readout', '', 'color', muted],
  ['.session-note', '', 'grid-column', '1 / -1'],
  ['.session-note', '', 'font-size', '12px'],
  ['.session-note', '', 'line-height', lineHeight(1.7)],
  ['.session-note', '', 'max-width', '530px'],
  ['.session-note', '', 'margin', '0px'],
];

const compact = [
  ['main', '', 'padding', '18px 24px'],
  ['header', '', 'margin-bottom', '12px'],
  ['.wordmark', '', 'font-size', '25px'],
  ['.live', '', 'font-size', '10px'],
  ['.live', '', 'padding', '7px 11px'],
  ['.intro', '', 'margin-bottom', '12px'],
  ['h1', '', 'font-size', '32px'],
  ['h1', '', 'margin', '5px 0px'],
  ['.intro p', '', 'font-size', '12px'],
  ['.quick-presets', '', 'margin-bottom', '12px'],
  ['.quick-presets button', '', 'font-size', '12px'],
  ['.quick-presets button', '', 'padding', '7px 14px'],
  ['.track', '', 'padding', '10px 20px'],
  ['.art', '', 'width', '40px'],
  ['.art', '', 'height', '40px'],
  ['.trackname', '', 'font-size', '16px'],
  ['.visual', '', 'height', '110px'],
  ['.visual', '', 'min-height', '110px'],
  ['.caption', '', 'left', '20px'],
  ['.caption', '', 'bottom', '12px'],
  ['.caption', '', 'font-size', '9px'],
  ['#motion', '', 'bottom', '8px'],
  ['#motion', '', 'padding', '6px 10px'],
  ['#motion', '', 'font-size', '11px'],
  ['.instrument', '', 'padding', '12px 20px'],
  ['.knob', '', 'width', '46px'],
  ['.knob', '', 'height', '46px'],
  ['.knob', '', 'box-shadow', '0 4px 8px #0006,inset 0 0 0 3px #1b2d24'],
  ['.knob', '', 'transform-origin', '23px 23px'],
  ['.knob', '::after', 'top', '6px'],
  ['.knob', '::after', 'left', '19px'],
  ['.knob', '::after', 'height', '12px'],
  ['.knob-control', '', 'row-gap', '3px'],
  ['.knob-control input', '', 'min-height', '18px'],
  ['.session-panel', '', 'padding', '12px 20px'],
  ['.session-panel', '', 'row-gap', '8px'],
  ['.session-panel', '', 'column-gap', '28px'],
  ['.field', '', 'row-gap', '6px'],
  ['.field', '', 'font-size', '11px'],
  ['#program', '', 'font-size', '11px'],
  ['#program', '', 'padding', '6px 10px'],
  ['.session-note', '', 'font-size', '10px'],
  ['.session-note', '', 'line-height', lineHeight(1.5)],
  ['#countdown', '', 'font-size', '18px'],
  ['.beat-readout', '', 'font-size', '10px'],
  ['footer', '', 'margin-top', '10px'],
  ['footer', '', 'font-size', '10px'],
  ['footer', '', 'line-height', lineHeight(1.3)],
];

// Narrow steps: each adds to the wider ones; at 700px every other value is the wide look's.
const upTo760 = [
  ['.intro', '', 'display', 'block'],
  ['.intro p', '', 'margin', '12px 0px 0px'],
  ['.small', '', 'font-size', '9px'],
  ['.instrument', '', 'flex-wrap', 'wrap'],
  ['.knobs', '', 'flex-wrap', 'wrap'],
  ['h1', '', 'font-size', '30px'], // the clamp's floor
];
const upTo650 = [
  ['main', '', 'padding', '22px 16px'],
  ['.live', '', 'font-size', '9px'],
  ['.live', '', 'padding', '8px'],
  ['.intro p', '', 'margin', '10px 0px 0px'],
  ['.instrument', '', 'display', 'block'],
  ['.instrument', '', 'padding', '20px'],
  ['.knobs', '', 'margin-top', '28px'],
  ['.knobs', '', 'justify-content', 'space-between'],
  ['.knobs', '', 'gap', '6px'],
  ['.knob-control', '', 'width', '85px'],
  ['.knob-control input', '', 'width', '80px'],
  ['.visual', '', 'height', '195px'],
  ['.visual', '', 'min-height', '195px'],
  ['.track', '', 'padding', '16px 20px'],
  ['.trackname', '', 'font-size', '16px'],
  ['.quick-presets', '', 'gap', '7px'],
  ['.session-panel', '', 'padding', '22px 20px'],
  ['.session-note', '', 'font-size', '11px'],
  ['footer', '', 'display', 'block'],
  ['footer span', '', 'display', 'block'],
  ['footer span', '', 'margin', '8px 0px'],
];
const upTo600 = [['.session-panel', '', 'grid-template-columns', equalColumns(1)]];

// Later rows replace earlier ones for the same element, pseudo-element and property.
function merge(...tables) {
  const rows = new Map();
  for (const table of tables) for (const row of table) rows.set(row.slice(0, 3).join('|'), row);
  return [...rows.values()];
}

const modes = [
  { name: 'wide', width: 1000, height: 1000, rows: wide },
  { name: 'compact', width: 1000, height: 800, rows: merge(wide, compact) },
  { name: 'narrow-700', width: 700, height: 800, rows: merge(wide, upTo760) },
  { name: 'narrow-620', width: 620, height: 800, rows: merge(wide, upTo760, upTo650) },
  { name: 'narrow-600', width: 600, height: 800, rows: merge(wide, upTo760, upTo650, upTo600) },
];

let browser;
let page;

before(async () => {
  browser = await launchBrowser();
  ({ page } = await newPage(browser));
  await load(page);
});
after(() => browser?.close());

async function setMode({ width, height }) {
  await page.setViewportSize({ width, height });
  await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
}

// Reads every row's computed value, and the browser's own form of each string expectation.
function computed(rows) {
  const plain = rows.map(([selector, pseudo, property, expected]) => [
    selector, pseudo, property, typeof expected === 'string' ? expected : null,
  ]);
  return page.evaluate((rows) => {
    const scratch = document.body.appendChild(document.createElement('div'));
    const canonical = (property, value) => {
      if (property.startsWith('--')) return value;
      scratch.style.cssText = '';
      scratch.style.setProperty(property, value);
      if (!scratch.style.getPropertyValue(property)) return `(not valid CSS: ${value})`;
      return getComputedStyle(scratch).getPropertyValue(property);
    };
    const out = rows.map(([selector, pseudo, property, expected]) => {
      const element = document.querySelector(selector);
      if (!element) return { missing: true };
      const style = getComputedStyle(element, pseudo || null);
      return {
        actual: style.getPropertyValue(property).trim(),
        fontSize: style.fontSize,
        expected: expected === null ? null : canonical(property, expected).trim(),
      };
    });
    scratch.remove();
    return out;
  }, plain);
}

async function mismatches(rows) {
  const values = await computed(rows);
  const wrong = [];
  rows.forEach(([selector, pseudo, property, expected], i) => {
    const { missing, actual, fontSize, expected: canonical } = values[i];
    const where = `${selector}${pseudo} ${property}`;
    if (missing) wrong.push(`${where}: no such element`);
    else if (typeof expected === 'string' ? actual !== canonical : !expected.ok(actual, fontSize))
      wrong.push(`${where}: ${actual}, expected ${typeof expected === 'string' ? canonical : expected.text}`);
  });
  return wrong;
}

// Where things stand on the page, for the layout facts that are relations between boxes.
function layout() {
  return page.evaluate(() => {
    const box = (selector, index = 0) => {
      const r = document.querySelectorAll(selector)[index].getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
    };
    const knob = document.querySelector('.knob');
    const mark = getComputedStyle(knob, '::after');
    const track = document.querySelector('.track');
    return {
      viewport: document.documentElement.clientWidth,
      rootHeight: document.documentElement.getBoundingClientRect().height,
      windowHeight: innerHeight,
      main: box('main'),
      visual: box('.visual'),
      canvas: box('canvas'),
      play: box('#audio-toggle'),
      stop: box('#audio-stop'),
      transport: box('.transport'),
      knobs: box('.knobs'),
      firstKnob: box('.knob-control', 0),
      lastKnob: box('.knob-control', 2),
      heading: box('.intro h1'),
      intro: box('.intro p'),
      pill: box('.pill'),
      trackInnerRight: track.getBoundingClientRect().right - parseFloat(getComputedStyle(track).paddingRight),
      fields: [...document.querySelectorAll('.session-panel .field')].map((f) => f.getBoundingClientRect().left),
      note: box('.session-note'),
      panel: box('.session-panel'),
      panelPadding: parseFloat(getComputedStyle(document.querySelector('.session-panel')).paddingLeft),
      program: box('#program'),
      programField: box('.field'),
      timerLine: box('.timer-line'),
      duration: box('#duration'),
      countdown: box('#countdown'),
      footerTexts: [box('footer span', 0), box('footer span', 1)],
      knobInside: knob.clientWidth,
      markLeft: parseFloat(mark.left),
      markWidth: parseFloat(mark.width),
    };
  });
}

const near = (a, b) => Math.abs(a - b) < 0.5;

for (const mode of modes) {
  describe(`${mode.name} (${mode.width}×${mode.height})`, () => {
    before(() => setMode(mode));

    test('computed styles match the theme table', async () => {
      assert.deepEqual(await mismatches(mode.rows), []);
    });

    test('layout relations between the boxes', async () => {
      const at = await layout();
      const narrow = mode.width <= 760;
      const stacked = mode.width <= 650;
      // The body's gradient is drawn over the root's box and would repeat below a shorter root.
      assert.ok(at.rootHeight >= at.windowHeight, 'the page background covers the whole window');
      assert.ok(near(at.canvas.width, at.visual.width) && near(at.canvas.height, at.visual.height),
        'the canvas fills the visual area');
      assert.ok(near(at.stop.left - at.play.right, 8), `Stop stands 8px right of Play, not ${at.stop.left - at.play.right}px`);
      assert.ok(near(at.play.top, at.stop.top), 'Play and Stop share one line');
      assert.ok(near(at.pill.right, at.trackInnerRight), 'the state badge sits at the track row’s right end');
      assert.ok(near(at.markLeft + at.markWidth / 2, at.knobInside / 2), 'the pointer mark is centred on the knob');
      assert.ok(near(at.program.width, at.programField.width), 'selects take the field’s full width');
      assert.ok(near(at.duration.right + 10, at.countdown.left) && near(at.countdown.right, at.timerLine.right),
        'the session length select fills its line up to the countdown');
      // Held to 530px, the note is wider than one column whenever it spans both.
      assert.ok(near(at.note.width, Math.min(530, at.panel.width - 2 * at.panelPadding)), 'the session note spans the panel');
      assert.equal(new Set(at.fields.map(Math.round)).size, mode.width <= 600 ? 1 : 2, 'session panel columns');
      if (narrow) assert.ok(at.intro.top >= at.heading.bottom, 'the intro paragraph stands below the headline');
      else assert.ok(at.intro.left > at.heading.right, 'the intro paragraph stands beside the headline');
      if (stacked) {
        assert.ok(near(at.knobs.top, at.transport.bottom + 28), 'the knobs stand 28px below the transport');
        assert.ok(near(at.firstKnob.left, at.knobs.left) && near(at.lastKnob.right, at.knobs.right),
          'the knobs spread across the row');
        assert.ok(at.footerTexts[1].top >= at.footerTexts[0].bottom + 8, 'the footer texts are stacked');
      } else {
        assert.ok(at.knobs.left > at.transport.right && at.knobs.top < at.transport.bottom,
          'the knobs stand right of the transport');
        assert.ok(near(at.footerTexts[0].top, at.footerTexts[1].top), 'the footer texts share one line');
      }
    });

    test('screenshot', async () => {
      await page.mouse.move(0, 0);
      await page.screenshot({ path: artifactPath(`theme-${mode.name}.png`), fullPage: true });
    });
  });
}

describe('states', () => {
  before(() => setMode(modes[0]));

  const look = (selector) =>
    page.evaluate((selector) => {
      const s = getComputedStyle(document.querySelector(selector));
      return { background: s.backgroundColor, color: s.color, border: s.borderTopColor, opacity: s.opacity, cursor: s.cursor };
    }, selector);
  const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
  const setPressed = (selector, value) =>
    page.evaluate(([s, v]) => document.querySelector(s).setAttribute('aria-pressed', v), [selector, value]);

  test('hover and the pressed quick-preset look', async () => {
    const unwind = '.quick-presets button[data-preset="unwind"]';
    const focus = '.quick-presets button[data-preset="focus"]';
    const cases = [
      // [what, selector, pressed, hovered, expected look]
      ['a plain button', '#audio-stop', null, false, { background: '#243a30', color: ink, border: '#385043' }],
      ['a hovered button', '#audio-stop', null, true, { background: '#34513e', color: ink }],
      ['the primary button', '#audio-toggle', null, false, { background: accent, color: '#172713', border: accent }],
      ['the hovered primary button', '#audio-toggle', null, true, { background: '#d1ffaa', color: '#172713' }],
      ['an unpressed quick preset under the pointer', unwind, 'false', true, { background: '#34513e', color: ink }],
      ['a pressed quick preset', focus, 'true', false, { background: accent, color: '#142313', border: accent }],
      ['a pressed quick preset under the pointer', focus, 'true', true, { background: accent, color: '#142313', border: accent }],
      ['the motion button with aria-pressed', '#motion', 'true', false, { background: '#243a30', color: ink }],
      ['the Play button with aria-pressed', '#audio-toggle', 'true', false, { background: accent, color: '#172713' }],
    ];
    for (const [what, selector, pressed, hovered, expected] of cases) {
      const before = await page.getAttribute(selector, 'aria-pressed');
      if (pressed !== null) await setPressed(selector, pressed);
      if (hovered) await page.hover(selector);
      else await page.mouse.move(0, 0);
      const seen = await look(selector);
      for (const [key, hex] of Object.entries(expected)) assert.equal(seen[key], rgb(hex), `${what}: ${key}`);
      if (pressed !== null) await setPressed(selector, before);
    }
    await page.mouse.move(0, 0);
  });

  test('disabled buttons are dimmed with the default cursor', async () => {
    const before = await page.evaluate(() => ['audio-toggle', 'audio-stop'].map((id) => document.getElementById(id).disabled));
    for (const selector of ['#audio-toggle', '#audio-stop']) {
      assert.equal((await look(selector)).cursor, 'pointer', `${selector} enabled`);
    }
    await page.evaluate(() => ['audio-toggle', 'audio-stop'].forEach((id) => (document.getElementById(id).disabled = true)));
    for (const selector of ['#audio-toggle', '#audio-stop']) {
      const seen = await look(selector);
      assert.equal(seen.opacity, '0.45', `${selector} opacity`);
      assert.equal(seen.cursor, 'default', `${selector} cursor`);
    }
    await page.evaluate((states) => ['audio-toggle', 'audio-stop'].forEach((id, i) => (document.getElementById(id).disabled = states[i])), before);
  });

  test('keyboard focus draws an accent outline 4px away from buttons, inputs and selects', async () => {
    await page.evaluate(() => document.activeElement?.blur());
    const seen = new Map();
    for (let i = 0; i < 40 && seen.size < 4; i++) {
      await page.keyboard.press('Tab');
      const focused = await page.evaluate(() => {
        const el = document.activeElement;
        const s = getComputedStyle(el);
        const key = el.id || el.dataset.preset;
        const other = getComputedStyle(document.getElementById('audio-stop'));
        return { key, outline: [s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset], unfocused: other.outlineStyle };
      });
      if (['focus', 'audio-toggle', 'volume', 'program'].includes(focused.key)) seen.set(focused.key, focused);
    }
    assert.deepEqual([...seen.keys()].sort(), ['audio-toggle', 'focus', 'program', 'volume']);
    for (const [key, { outline }] of seen) assert.deepEqual(outline, ['solid', '2px', rgb(accent), '4px'], key);
    assert.equal(seen.get('program').unfocused, 'none', 'an unfocused button has no outline');
    await page.evaluate(() => document.activeElement?.blur());
  });

  test('a knob turns by its label’s --angle about its centre, and stands upright without it', async () => {
    const turn = (angle) =>
      page.evaluate((angle) => {
        const label = document.querySelector('.knob-control');
        const saved = label.style.getPropertyValue('--angle');
        if (angle === null) label.style.removeProperty('--angle');
        else label.style.setProperty('--angle', angle);
        const transform = getComputedStyle(label.querySelector('.knob')).transform;
        if (saved) label.style.setProperty('--angle', saved);
        else label.style.removeProperty('--angle');
        if (transform === 'none') return { degrees: 0, up: [0, -1] };
        const [a, b, c, d] = transform.slice(7, -1).split(',').map(Number);
        // Where the pointer, drawn straight up, points after the turn.
        return { degrees: (Math.atan2(b, a) * 180) / Math.PI, up: [-c, -d] };
      }, angle);

    for (const [angle, degrees] of [[null, 0], ['0deg', 0], ['-81deg', -81], ['135deg', 135], ['-135deg', -135]]) {
      const seen = await turn(angle);
      assert.ok(Math.abs(seen.degrees - degrees) < 0.01, `--angle ${angle}: turned ${seen.degrees}°`);
    }
    // Volume at its default: left, 9 degrees above the horizontal.
    const { up: [x, y] } = await turn('-81deg');
    assert.ok(x < 0, 'points to the left');
    assert.ok(Math.abs((Math.atan2(-y, -x) * 180) / Math.PI - 9) < 0.01, 'rises 9° above the horizontal');
  });

  test('the art glyph keeps 42px in its 40px compact box', async () => {
    await setMode(modes[1]);
    const art = await page.evaluate(() => {
      const s = getComputedStyle(document.querySelector('.art'));
      return [s.fontSize, s.width, s.height];
    });
    assert.deepEqual(art, ['42px', '40px', '40px']);
    await setMode(modes[0]);
  });

  test('one centred column at most 1120px wide on a large screen', async () => {
    await setMode({ width: 1400, height: 1000 });
    const at = await layout();
    assert.equal(at.main.width, 1120);
    assert.ok(near(at.main.left, at.viewport - at.main.right), 'main is centred');
    await setMode(modes[0]);
  });

  test('reduced motion sets instant scrolling and changes nothing else', async () => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.waitForFunction(() => matchMedia('(prefers-reduced-motion: reduce)').matches);
    try {
      const behaviours = await page.evaluate(() =>
        [...new Set([...document.querySelectorAll('*')].map((el) => getComputedStyle(el).scrollBehavior))]);
      assert.deepEqual(behaviours, ['auto']);
      assert.deepEqual(await mismatches(wide), [], 'the wide look, meter transition included, is unchanged');
    } finally {
      await page.emulateMedia({ reducedMotion: 'no-preference' });
    }
  });
});

test('the live badge’s dot stands in the style sheet as the character itself', () => {
  const css = readFileSync(join(pageDir, 'style.css'), 'utf8');
  assert.match(css, /\.live::before\{content:"●"/);
});
