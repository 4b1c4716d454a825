// The host world in a real Chromium: the host's own DevTools protocol calls,
// taken from its code through devtools_calls, sent to Debian's Chromium on the
// joined page, with every event read back by the host's own readers. WebView2
// is this Chromium; its host sends the same texts through its own session.
//
// The page is loaded by a navigation to its file URL: only a navigation makes
// the new document that scripts for new documents run in (setContent writes
// into the old one), and the page's content policy holds on file:// as in a
// string document.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { launchBrowser, newPage, pageUrl } from '../page/support/browser.mjs';

const tool = process.env.TOVMERE_DEVTOOLS_CALLS;
const run = (args, input) => execFileSync(tool, args, { input, encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
const transportWatch = readFileSync(process.env.TOVMERE_TRANSPORT_WATCH_SCRIPT, 'utf8');

// The host's method calls: [{ method, parameters }], parameters as JSON text.
function hostCalls(args, input = '') {
  const lines = run(args, input).trim().split('\n');
  return lines.map((line) => JSON.parse(line));
}

// What the host's reader takes from an event's parameters (null for nothing).
// Playwright hands events over parsed; they go back as JSON text.
function hostReads(event, parameters) {
  return JSON.parse(run(['read', event], JSON.stringify(parameters)));
}

// A second host script, sent through the host's own call: what a host script
// finds at its start, and any refusal the page's policy gives.
const probe = `
  window.external.invoke('probe ' + JSON.stringify({
    scripts: document.scripts.length,
    readyState: document.readyState,
    page: document.getElementById('play-badge') !== null,
  }));
  document.addEventListener('securitypolicyviolation', (event) =>
    window.external.invoke('violation ' + event.violatedDirective));
`;

async function waitFor(what, predicate, timeout = 15_000) {
  const end = Date.now() + timeout;
  while (!predicate()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

let browser;
let context;
let page;
let session;
let consoleErrors;
const messages = []; // the host's reading of every Runtime.bindingCalled, in order
const bindingContexts = [];
const hostWorlds = []; // the ids createdHostWorld took
const otherContexts = []; // the contexts it left
let contextsCleared = 0;

const reports = () => messages.filter((entry) => entry.report).map((entry) => entry.report);
const texts = (prefix) => messages.map((entry) => entry.message).filter((text) => text.startsWith(prefix));

// In the page's own world, as the page's scripts (and no user gesture).
async function inPageWorld(expression) {
  const { result, exceptionDetails } = await session.send('Runtime.evaluate', { expression, returnByValue: true });
  assert.equal(exceptionDetails, undefined, JSON.stringify(exceptionDetails));
  return result.value;
}

async function runHostScript(script) {
  const [call] = hostCalls(['evaluate', String(hostWorlds.at(-1)), script]);
  return session.send(call.method, JSON.parse(call.parameters));
}

before(async () => {
  // Without the autoplay switch: audio starts only on a user's gesture, so
  // the host's press must count as one.
  browser = await launchBrowser({ autoplay: false });
  ({ context, page, consoleErrors } = await newPage(browser));
  session = await context.newCDPSession(page);
  session.on('Runtime.bindingCalled', (parameters) => {
    const answer = hostReads('Runtime.bindingCalled', parameters);
    assert.ok(answer, `the host's reader refused ${JSON.stringify(parameters)}`);
    messages.push(answer);
    bindingContexts.push(parameters.executionContextId);
  });
  session.on('Runtime.executionContextCreated', (parameters) => {
    const id = hostReads('Runtime.executionContextCreated', parameters);
    if (id === null) otherContexts.push(parameters.context);
    else hostWorlds.push(id);
  });
  session.on('Runtime.executionContextsCleared', () => {
    contextsCleared += 1;
  });

  const calls = [
    ...hostCalls(['setup']),
    ...hostCalls(['add-host-script'], probe),
    ...hostCalls(['add-host-script'], transportWatch),
  ];
  // In order, each completed before the next, as the host sends them.
  for (const call of calls) await session.send(call.method, JSON.parse(call.parameters));
  await page.goto(pageUrl, { waitUntil: 'load' });
  await waitFor('the first transport report', () => reports().length > 0);
});

after(async () => {
  await browser?.close();
});

test('the host script runs before the page scripts and reports the transport', () => {
  const [first] = messages;
  assert.ok(first.message.startsWith('probe '), `the first message was ${first.message}`);
  assert.deepEqual(JSON.parse(first.message.slice('probe '.length)), {
    scripts: 0,
    readyState: 'loading',
    page: false,
  });
  assert.deepEqual(reports()[0], {
    badge: 'READY',
    mix: 'Your own mix',
    busy: false,
    failed: false,
    stop: false,
    toggle: 'Play session',
  });
});

test('the host world comes from Runtime.executionContextCreated through the host reader', () => {
  assert.equal(hostWorlds.length, 1, `host worlds: ${hostWorlds}`);
  assert.ok(new Set(bindingContexts).size === 1 && bindingContexts[0] === hostWorlds[0], `binding calls came from ${bindingContexts}`);
  // The page's own world, named "" and the default, is not taken for it.
  assert.ok(otherContexts.some((context) => context.auxData?.isDefault === true && context.name === ''));
});

test('a host script presses Play and the page plays', async () => {
  const { exceptionDetails } = await runHostScript("pressTransport('toggle')");
  assert.equal(exceptionDetails, undefined, JSON.stringify(exceptionDetails));
  await waitFor('a PLAYING report', () => reports().some((report) => report.badge === 'PLAYING'));
  const playing = reports().find((report) => report.badge === 'PLAYING');
  assert.deepEqual(playing, {
    badge: 'PLAYING',
    mix: 'Your own mix',
    busy: false,
    failed: false,
    stop: false,
    toggle: 'Pause session',
  });
  assert.equal(await inPageWorld("document.getElementById('play-badge').textContent"), 'PLAYING');
});

test("a host script turns the page's Volume knob as a user would, and hears where it stands", async () => {
  assert.equal(texts('volume=')[0], 'volume=20', 'the knob was not reported at its default');
  await runHostScript('turnVolume(50)');
  await waitFor('the knob at 50', () => texts('volume=').at(-1) === 'volume=50');
  // The page's own handler ran: its readout and the knob's angle follow.
  assert.equal(await inPageWorld("document.getElementById('volume-value').textContent"), '50%');
  assert.equal(await inPageWorld("document.querySelector('.knob-control').style.getPropertyValue('--angle')"), '0deg');
  assert.equal(await inPageWorld("document.getElementById('volume').value"), '50');
});

test("a host script presses a quick preset as a click does, and the session plays on", async () => {
  await runHostScript("choosePreset('unwind')");
  await waitFor('an Unwind report', () => reports().at(-1)?.mix === 'Unwind');
  assert.equal(reports().at(-1).badge, 'PLAYING');
  // The page's own handlers ran: the preset's controls, its pressed button.
  assert.equal(await inPageWorld("document.getElementById('program').value"), 'unwind');
  assert.equal(await inPageWorld("document.getElementById('background').value"), 'surf');
  assert.equal(await inPageWorld("document.querySelector('[data-preset=\"unwind\"]').getAttribute('aria-pressed')"), 'true');
  // A key no button carries presses nothing.
  const before = reports().length;
  await runHostScript("choosePreset('custom'); choosePreset('\"]')");
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(reports().length, before);
  assert.equal(await inPageWorld("document.getElementById('program').value"), 'unwind');
});

test('the page scripts find neither the binding nor a global of the host scripts', async () => {
  const seen = (expression) => inPageWorld(expression);
  assert.equal(await seen('typeof tovmereHostMessage'), 'undefined');
  assert.equal(await seen('typeof pressTransport'), 'undefined');
  assert.equal(await seen('typeof window.external.invoke'), 'undefined');
  assert.equal(await seen("'tovmereHostMessage' in window || 'pressTransport' in window"), false);
  // They are there in the host world: the page's world is simply not it.
  const { result } = await runHostScript('[typeof tovmereHostMessage, typeof pressTransport, typeof window.external.invoke].join()');
  assert.equal(result.value, 'function,function,function');
});

test('the page content policy does not refuse the host scripts', async () => {
  assert.deepEqual(texts('violation '), []);
  assert.deepEqual(consoleErrors.filter((text) => /Content Security Policy|ReferenceError/.test(text)), []);
  // The policy is in force and the probe would have heard a refusal: an
  // inline script added by the page's world is refused and reported.
  await inPageWorld("document.head.append(Object.assign(document.createElement('script'), { textContent: 'window.ran = 1' }))");
  await waitFor('the probe to hear the refusal', () => texts('violation ').length > 0);
  assert.match(texts('violation ')[0], /^violation script-src/);
  assert.equal(await inPageWorld('typeof window.ran'), 'undefined');
});

test('awkward texts from a host script reach the host as sent', async () => {
  const count = messages.length;
  await runHostScript(String.raw`window.external.invoke('say "hi" \\ \n\t caf\u00e9 \u{1F3B5} \u2028 end')`);
  // A lone surrogate cannot be UTF-8: the host world's invoke sends it as U+FFFD.
  await runHostScript(String.raw`window.external.invoke('high \ud83c, low \udfb5')`);
  await runHostScript("window.external.invoke('x'.repeat(3 * 1024 * 1024))");
  await waitFor('the three messages', () => messages.length >= count + 3);
  assert.equal(messages[count].message, 'say "hi" \\ \n\t café 🎵 \u2028 end');
  assert.equal(messages[count + 1].message, 'high \uFFFD, low \uFFFD');
  assert.equal(messages[count + 2].message, 'x'.repeat(3 * 1024 * 1024));
});

test('a new document gets a new host world, which reports again', async () => {
  const reportsBefore = reports().length;
  const clearedBefore = contextsCleared;
  await page.reload({ waitUntil: 'load' });
  await waitFor('a new host world and its report', () => hostWorlds.length === 2 && reports().length > reportsBefore);
  assert.ok(contextsCleared > clearedBefore, 'Runtime.executionContextsCleared came with the navigation');
  assert.notEqual(hostWorlds[1], hostWorlds[0]);
  assert.equal(bindingContexts.at(-1), hostWorlds[1]);
  assert.equal(reports().at(-1).badge, 'READY');
});

// The controls, as the host script reports them and the host gives them back
// to a page the web engine started afresh (session_keeper.h).
const controlIds = ['program', 'background', 'duration', 'volume', 'tone', 'balance', 'ambience', 'binaural', 'beat'];
const controlsText = (values) => ['controls', ...controlIds.map((id) => `${id}=${values[id]}`)].join('\n');
const controlReports = () => texts('controls\n');
const inPage = (id, property = 'value') => inPageWorld(`document.getElementById('${id}').${property}`);

async function restoreSession(values, play) {
  const script = run(['restore-script', play ? 'play' : 'still'], controlsText(values)).trim();
  assert.notEqual(script, 'null', 'the host refused the report');
  const { exceptionDetails } = await runHostScript(script);
  assert.equal(exceptionDetails, undefined, JSON.stringify(exceptionDetails));
}

test("a new document reports its controls' values before its transport", async () => {
  const ofDocument = messages.filter((_, index) => bindingContexts[index] === hostWorlds[1]);
  const shown = Object.fromEntries(await Promise.all(controlIds.map(async (id) => [id, await inPage(id)])));
  const controls = ofDocument.findIndex((entry) => entry.message.startsWith('controls\n'));
  assert.equal(ofDocument[controls]?.message, controlsText(shown));
  assert.equal(shown.program, 'custom');
  assert.ok(controls < ofDocument.findIndex((entry) => entry.report), 'the transport was reported first');
});

test('a preset is one report of the controls', async () => {
  const before = controlReports().length;
  await inPageWorld("document.querySelector('[data-preset=unwind]').click()");
  await waitFor('the report of the preset', () => controlReports().length > before);
  await new Promise((resolve) => setTimeout(resolve, 300)); // room for a second one
  assert.deepEqual(controlReports().slice(before), [
    controlsText({ program: 'unwind', background: 'surf', duration: 1200, volume: 20, tone: 65, balance: 0, ambience: 85, binaural: 10, beat: 8 }),
  ]);
});

test('a preset given back keeps the Volume and Balance set after it, and does not play', async () => {
  const focus = { program: 'focus', background: 'brown', duration: 1800, volume: 35, tone: 80, balance: 25, ambience: 85, binaural: 12, beat: 16 };
  await restoreSession(focus, false);
  await waitFor('the controls as given', () => controlReports().at(-1) === controlsText(focus));
  assert.equal(await inPage('mix-name', 'textContent'), 'Focus');
  assert.equal(await inPage('volume-value', 'textContent'), '35%');
  assert.equal(await inPage('balance-value', 'textContent'), '25% R');
  assert.equal(await inPageWorld("document.querySelector('[data-preset=focus]').getAttribute('aria-pressed')"), 'true');
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await inPage('play-badge', 'textContent'), 'READY');
});

test("an own mix given back is the user's own again, and plays", async () => {
  const own = { program: 'custom', background: 'white', duration: 3600, volume: 20, tone: 30, balance: -40, ambience: 100, binaural: 0, beat: 10 };
  const reportsBefore = reports().length;
  await restoreSession(own, true);
  await waitFor('a PLAYING report', () => reports().slice(reportsBefore).some((report) => report.badge === 'PLAYING'));
  assert.equal(controlReports().at(-1), controlsText(own));
  assert.equal(reports().at(-1).mix, 'Your own mix');
  assert.equal(await inPage('background'), 'white');
  assert.equal(await inPage('tone'), '30');
  assert.equal(await inPage('balance-value', 'textContent'), '40% L');
  assert.equal(await inPage('duration'), '3600');
  // The countdown starts again from the chosen length.
  assert.match(await inPage('countdown', 'textContent'), /^(60:00|59:5\d)$/);
  assert.equal(await inPageWorld("document.querySelector('[aria-pressed=true][data-preset]')"), null);
});

// Last, as it holds the page's thread up. The page's own timer runs a script
// for two seconds; a question sent meanwhile is answered only once it ends.
test("the host's question is answered by the page's thread, after a long script", async () => {
  const [question] = hostCalls(['question']);
  const ask = () => session.send(question.method, JSON.parse(question.parameters));
  await ask(); // answered while the page idles
  for (let attempt = 0; ; attempt += 1) {
    await inPageWorld(`setTimeout(() => {
      window.busyFrom = Date.now();
      while (Date.now() < window.busyFrom + 2000);
      window.busyUntil = Date.now();
    }, 0); 0`);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const sent = Date.now();
    await ask();
    const answered = Date.now();
    const { busyFrom, busyUntil } = await inPageWorld('({ busyFrom, busyUntil })');
    // On a very busy machine the timer may not have run before the question.
    if (sent < busyFrom && attempt < 3) continue;
    assert.ok(sent >= busyFrom, 'the question came before the long script');
    assert.ok(answered >= busyUntil, `answered at ${answered}, the script ran until ${busyUntil}`);
    break;
  }
});
