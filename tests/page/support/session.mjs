// Helpers the controller suites share: reading the transport and readouts,
// moving controls the way a user's input would, and watching the page's events.

// Everything the transport writes, read in one go.
export function readTransport(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      toggle: $('audio-toggle').textContent,
      pressed: $('audio-toggle').getAttribute('aria-pressed'),
      badge: $('play-badge').textContent,
      status: $('audio-state').textContent,
      countdown: $('countdown').textContent,
      level: $('level-value').textContent,
      width: $('audio-level').style.width,
      toggleDisabled: $('audio-toggle').disabled,
      stopDisabled: $('audio-stop').disabled,
    };
  });
}

export const readoutIds = ['volume-value', 'tone-value', 'balance-value', 'ambience-value', 'binaural-value', 'beat-value', 'tone-pair'];
export const controlIds = ['volume', 'tone', 'balance', 'ambience', 'binaural', 'beat', 'background', 'duration', 'program'];

export function readControls(page) {
  return page.evaluate(
    ([controls, readouts]) => {
      const $ = (id) => document.getElementById(id);
      const result = {};
      for (const id of controls) result[id] = $(id).value;
      for (const id of readouts) result[id] = $(id).textContent;
      result.angles = Array.from(document.querySelectorAll('.knob-control'), (label) => label.style.getPropertyValue('--angle'));
      return result;
    },
    [controlIds, readoutIds],
  );
}

// Sets range inputs as a slider drag would: the value, then one "input" event each.
export function moveSliders(page, values) {
  return page.evaluate((entries) => {
    for (const [id, value] of Object.entries(entries)) {
      const input = document.getElementById(id);
      input.value = String(value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }, values);
}

// Counts "tovmerechange" on the Program select from now on; read with `events(page)`.
export function watchEvents(page) {
  return page.evaluate(() => {
    const log = { changes: 0, bubbled: 0, last: null };
    window.__events = log;
    const program = document.getElementById('program');
    program.addEventListener('tovmerechange', (event) => {
      log.changes += 1;
      log.last = { bubbles: event.bubbles, cancelable: event.cancelable, program: program.value };
    });
    document.addEventListener('tovmerechange', () => {
      log.bubbled += 1;
    });
  });
}

export function events(page) {
  return page.evaluate(() => window.__events);
}

// Records every text the status line shows, however briefly.
export function watchStatus(page) {
  return page.evaluate(() => {
    const status = document.getElementById('audio-state');
    window.__statusTexts = [];
    new MutationObserver(() => window.__statusTexts.push(status.textContent)).observe(status, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
}

export function waitForBadge(page, text) {
  return page.waitForFunction((expected) => document.getElementById('play-badge').textContent === expected, text);
}

export function waitForTransportIdle(page) {
  return page.waitForFunction(() => !document.getElementById('audio-toggle').disabled);
}

// Clicks "Play session" (or "Pause session") and waits until the transport is idle again.
export async function clickToggle(page) {
  await page.click('#audio-toggle');
  await waitForTransportIdle(page);
}

export async function clickStop(page) {
  await page.click('#audio-stop');
  await waitForTransportIdle(page);
}

// The centre of an element in whole CSS pixels, so that pointer moves land on exact offsets.
export async function centreOf(locator) {
  const box = await locator.boundingBox();
  if (!box || box.width === 0 || box.height === 0) throw new Error(`${locator} has no size on the page`);
  return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
}
