// The Linux program against Chromium showing the same page at the same size,
// one at a time on one X display (Xvfb): what each costs the processor (all
// its processes, user + system time) and memory, in five modes: not playing
// or playing, with the waves moving or their motion paused, and playing
// minimised, where a window manager (openbox, started for that mode alone)
// has iconified the window. Both are driven as a user would: the Linux
// window by real X clicks, Chromium by input events. The Linux window runs in
// a desktop session of its own (a private session bus with the tests' stand-in
// for the desktop's screensaver), and is also measured playing while the
// screensaver is on, against the same run's seen and minimised figures.
// An audio floor, Chromium playing a graph like the page's on a blank page,
// tells how much of each figure is the sound alone. Asserts nothing.
//
// TOVMERE_BENCH_SECONDS (8) per measurement, TOVMERE_BENCH_ROUNDS (2) rounds
// whose results are averaged, the programs alternating within each round.
// TOVMERE_BENCH_LINUX_VARIANTS="NAME=value ...; NAME=value ..." also
// measures the Linux program with these variables added to its environment,
// one table each, to weigh other ways of drawing against the one built in
// (WEBKIT_DISABLE_COMPOSITING_MODE=0 gives WebKit's own choice).
// TOVMERE_PROGRAM measures another build of the program, an older one say.
// TOVMERE_BENCH_BASELINE (the path of another build's program) measures that
// one too, in the same rounds, and Chromium with that build's page
// (TOVMERE_BENCH_BASELINE_PAGE, by default the joined page of its build
// tree), and prints each mode before and after side by side.
import { chromium } from 'playwright-core';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { cpuShare, memory, programProcesses } from './process-usage.mjs';
import { startDisplay, startDriver, startProgram, startWindowManager, until } from './linux-window.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const pagePath = process.env.TOVMERE_PAGE ?? join(repo, 'build/linux/page/tovmere.html');
const pageUrl = pathToFileURL(pagePath).href;
const program = process.env.TOVMERE_PROGRAM ?? join(repo, 'build/linux/host/tovmere');
const driverPath = process.env.TOVMERE_WINDOW_DRIVER ?? join(repo, 'build/linux/bench/window_driver');
const chromiumPath = process.env.TOVMERE_CHROMIUM ?? '/usr/lib/chromium/chromium';
const seconds = Number(process.env.TOVMERE_BENCH_SECONDS ?? 8);
const rounds = Number(process.env.TOVMERE_BENCH_ROUNDS ?? 2);
const variants = [
  '',
  ...(process.env.TOVMERE_BENCH_LINUX_VARIANTS ?? '').split(';').map((text) => text.trim()).filter(Boolean),
].map((text) => ({
  text,
  env: Object.fromEntries(text.split(/\s+/).filter(Boolean).map((pair) => [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)])),
  runs: [],
}));
const baselineProgram = process.env.TOVMERE_BENCH_BASELINE || null;
const baselinePage = baselineProgram
  ? (process.env.TOVMERE_BENCH_BASELINE_PAGE ?? join(dirname(baselineProgram), '../page/tovmere.html'))
  : null;
const baselineRuns = [];
const baselineChromiumRuns = [];
const settle = 3; // seconds after each change before measuring
const width = 1000;
const height = 850;

const modes = [
  { key: 'stillMoving', label: 'not playing, waves moving' },
  { key: 'stillPaused', label: 'not playing, motion paused' },
  { key: 'playingMoving', label: 'playing, waves moving' },
  { key: 'playingPaused', label: 'playing, motion paused' },
  { key: 'playingScreenSaver', label: 'playing, screensaver on', linuxOnly: true },
  { key: 'playingMinimised', label: 'playing, minimised' },
];
const standInPath = join(repo, 'tests/linux/desktop_stand_in.py');

const needed = [['the Linux program', program], ['the window driver', driverPath], ['the page', pagePath]];
if (baselineProgram) needed.push(['the baseline program', baselineProgram], ['the baseline page', baselinePage]);
for (const [what, path] of needed) {
  if (!existsSync(path)) {
    console.log(`skipped: ${what} is not built (${path})`);
    process.exit(0);
  }
}
for (const tool of ['Xvfb', 'openbox', 'dbus-daemon', 'gdbus']) {
  if (spawnSync('which', [tool]).status !== 0) {
    console.log(`skipped: ${tool} is not installed`);
    process.exit(0);
  }
}

// A session bus of our own with the stand-in for the desktop's screensaver
// (GNOME's) on it, which the benchmark switches on and off.
async function startDesktop() {
  const folder = mkdtempSync(join(tmpdir(), 'tovmere-bench-desktop-'));
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((done, fail) => {
    let text = '';
    daemon.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) done(text.trim());
    });
    daemon.on('exit', () => fail(new Error('dbus-daemon ended before it gave its address')));
  });
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  const record = join(folder, 'calls');
  const standIn = spawn('/usr/bin/python3', [standInPath, record, 'gnome-screensaver'], { env, stdio: 'ignore' });
  await until(async () => existsSync(record) && readFileSync(record, 'utf8').includes('ready\n'), 30, 'the stand-in owning its names');
  return {
    address,
    screenSaver: (on) =>
      spawnSync('gdbus', ['call', '--session', '--dest', 'org.tovmere.StandIn', '--object-path', '/org/tovmere/StandIn',
        '--method', `org.tovmere.StandIn.ScreenSaver${on ? 'On' : 'Off'}`], { env }).status === 0,
    stop: () => {
      standIn.kill();
      daemon.kill();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// Where the page puts its motion button and waves, relative to the Play
// button, at the window's size; read once from Chromium's layout, so that the
// Linux window, seen only as pixels, can be clicked at the same place.
async function pageLayout(browser) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  await page.goto(pageUrl, { waitUntil: 'load' });
  const layout = await page.evaluate(() => {
    const box = (id) => {
      const rect = document.getElementById(id).getBoundingClientRect();
      return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
    };
    return { play: box('audio-toggle'), motion: box('motion'), waves: box('sound-visual') };
  });
  await context.close();
  const relative = (rect) => ({ ...rect, x: rect.x - layout.play.x, y: rect.y - layout.play.y });
  return { motion: relative(layout.motion), waves: relative(layout.waves) };
}

// Runs the modes on an open program and measures each; minimising is last,
// as the window manager it needs moves the windows it takes over.
async function measureModes(pid, display, controls) {
  const results = {};
  const measure = async (key) => {
    await sleep(settle * 1000);
    const cpu = await cpuShare(pid, () => sleep(seconds * 1000));
    results[key] = { ...cpu, ...memory(pid) };
  };
  await measure('stillMoving');
  await controls.toggleMotion(true);
  await measure('stillPaused');
  await controls.play();
  await measure('playingPaused');
  await controls.toggleMotion(false);
  await measure('playingMoving');
  if (controls.screenSaver) {
    await controls.screenSaver(true);
    await measure('playingScreenSaver');
    await controls.screenSaver(false);
  }
  const stopWindowManager = await startWindowManager(display);
  try {
    await controls.minimise();
    await measure('playingMinimised');
  } finally {
    stopWindowManager();
  }
  return results;
}

async function linuxWindow(display, layout, linuxEnv, path = program) {
  const desktop = await startDesktop();
  const { child, stderrPath, removeFolders } = startProgram(path, display, {
    DBUS_SESSION_BUS_ADDRESS: desktop.address,
    ...linuxEnv,
  });
  const driver = startDriver(driverPath, display);
  try {
    if ((await driver.ask('window tovmere 90')) === 'none') throw new Error('no tovmere window appeared');
    const ready = await driver.ask('ready 60');
    if (ready === 'none') throw new Error('the page did not show its Play button');
    const [, playX, playY] = ready.split(' ').map(Number);
    const at = (rect) => ({ x: Math.round(playX + rect.x), y: Math.round(playY + rect.y), width: rect.width, height: rect.height });
    const motion = at(layout.motion);
    const waves = at(layout.waves);
    const wavesMoving = async () =>
      Number(await driver.ask(`changes 400 ${waves.x} ${waves.y} ${Math.round(waves.width)} ${Math.round(waves.height / 2)}`)) > 0;
    const checks = {};
    const results = await measureModes(child.pid, display, {
      toggleMotion: async (pause) => {
        await driver.ask(`click ${Math.round(motion.x + motion.width / 2)} ${Math.round(motion.y + motion.height / 2)}`);
        await sleep(500);
        if (pause) checks.paused = !(await wavesMoving());
      },
      play: async () => {
        await driver.ask('play');
        await until(async () => Number(await driver.ask('meter')) > 20, 30, 'the level meter filling');
        checks.metered = true;
      },
      // On, the view rests: its picture stands still while the sound plays.
      screenSaver: async (on) => {
        if (!desktop.screenSaver(on)) throw new Error('the stand-in did not switch the screensaver');
        await sleep(1000);
        if (on) checks.rested = !(await wavesMoving());
        else checks.movingAgain = await wavesMoving();
      },
      minimise: async () => {
        checks.minimised = (await driver.ask('minimize 10')) === 'ok';
      },
    });
    return { results, checks };
  } catch (error) {
    error.message += `\n${readFileSync(stderrPath, 'utf8')}`;
    throw error;
  } finally {
    await driver.ask('close').catch(() => {});
    driver.stop();
    await Promise.race([new Promise((done) => child.on('exit', done)), sleep(10000)]);
    removeFolders();
    desktop.stop();
  }
}

// Records the page's audio contexts, so that the benchmark can see they run.
const contextRecorder = `(() => {
  const Native = window.AudioContext;
  const contexts = [];
  Object.defineProperty(window, '__benchContexts', { value: contexts });
  window.AudioContext = class extends Native {
    constructor(...options) { super(...options); contexts.push(this); }
  };
})();`;

// Chromium with its own window on the display, the page inside exactly
// width × height like the Linux window's content.
async function chromiumWindow(display, url, drive) {
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: false,
    args: [`--window-size=${width},${height}`],
    env: { ...process.env, DISPLAY: display },
  });
  try {
    const pid = programProcesses(process.pid).find((proc) => proc.name === 'chromium' && proc.parent === process.pid)?.pid;
    if (!pid) throw new Error('the Chromium process was not found');
    const context = await browser.newContext({ viewport: null });
    await context.route((request) => !['file:', 'data:', 'about:'].includes(request.protocol), (route) => route.abort());
    await context.addInitScript(contextRecorder);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    const { windowId } = await cdp.send('Browser.getWindowForTarget');
    const inner = () => page.evaluate(() => [innerWidth, innerHeight]);
    for (let attempt = 0; attempt < 3; attempt++) {
      const { bounds } = await cdp.send('Browser.getWindowBounds', { windowId });
      const [innerWidth, innerHeight] = await inner();
      if (innerWidth === width && innerHeight === height) break;
      await cdp.send('Browser.setWindowBounds', {
        windowId,
        bounds: { width: bounds.width + width - innerWidth, height: bounds.height + height - innerHeight },
      });
      await sleep(500);
    }
    await page.goto(url, { waitUntil: 'load' });
    return await drive(pid, page, await inner());
  } finally {
    await browser.close();
  }
}

const audioRunning = (page) =>
  page.evaluate(async () => {
    const context = window.__benchContexts.find((candidate) => candidate.state === 'running');
    if (!context) return false;
    const start = context.currentTime;
    await new Promise((done) => setTimeout(done, 300));
    return context.currentTime > start;
  });

function chromiumPage(display, url = pageUrl) {
  return chromiumWindow(display, url, async (pid, page, size) => {
    const checks = { size: size.join('×') };
    const windows = await page.context().newCDPSession(page);
    const { windowId } = await windows.send('Browser.getWindowForTarget');
    const results = await measureModes(pid, display, {
      toggleMotion: async (pause) => {
        await page.click('#motion');
        const pressed = await page.getAttribute('#motion', 'aria-pressed');
        if (pause) checks.paused = pressed === 'true';
      },
      play: async () => {
        await page.click('#audio-toggle');
        await until(async () => (await page.textContent('#play-badge')) === 'PLAYING', 30, 'PLAYING');
        checks.audioRuns = await audioRunning(page);
      },
      minimise: async () => {
        await windows.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
        await sleep(500);
        const { bounds } = await windows.send('Browser.getWindowBounds', { windowId });
        checks.minimised = bounds.windowState === 'minimized' && (await audioRunning(page));
      },
    });
    return { results, checks };
  });
}

// The page's kind of graph on a blank page, nothing drawn: a looping stereo
// noise buffer through a filter, two tone oscillators, their gains, a panner
// and an analyser nobody reads.
const audioFloorGraph = () => {
  const context = new AudioContext();
  const rate = context.sampleRate;
  const noise = context.createBuffer(2, rate * 4, rate);
  for (let channel = 0; channel < 2; channel++) {
    const samples = noise.getChannelData(channel);
    for (let i = 0; i < samples.length; i++) samples[i] = Math.random() * 2 - 1;
  }
  const source = new AudioBufferSourceNode(context, { buffer: noise, loop: true });
  const filter = new BiquadFilterNode(context, { type: 'lowpass', frequency: 1200 });
  const noiseGain = new GainNode(context, { gain: 0.2 });
  const panner = new StereoPannerNode(context, { pan: 0 });
  const master = new GainNode(context, { gain: 0.5 });
  const analyser = new AnalyserNode(context, { fftSize: 2048 });
  source.connect(filter).connect(noiseGain).connect(panner).connect(master);
  for (const [frequency, pan] of [[220, -1], [230, 1]]) {
    const tone = new OscillatorNode(context, { frequency });
    tone.connect(new GainNode(context, { gain: 0.05 })).connect(new StereoPannerNode(context, { pan })).connect(master);
    tone.start();
  }
  master.connect(analyser).connect(context.destination);
  source.start();
  window.__benchContexts.push(context);
};

function chromiumAudioFloor(display) {
  return chromiumWindow(display, 'about:blank', async (pid, page) => {
    await page.evaluate(audioFloorGraph);
    const checks = { audioRuns: await audioRunning(page) };
    await sleep(settle * 1000);
    const cpu = await cpuShare(pid, () => sleep(seconds * 1000));
    return { result: { ...cpu, ...memory(pid) }, checks };
  });
}

const average = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;
const percent = (share) => `${(share * 100).toFixed(0)} %`.padStart(6);
const mebibytes = (value) => `${value.toFixed(0)} MiB`.padStart(8);
const ratio = (a, b) => `${(a / b).toFixed(2)}×`.padStart(6);

const { display, stop } = await startDisplay();
process.on('exit', stop);
const chromiumRuns = [];
const floorRuns = [];
try {
  const headless = await chromium.launch({ executablePath: chromiumPath, headless: true });
  const layout = await pageLayout(headless);
  await headless.close();
  for (let round = 0; round < rounds; round++) {
    // Alternate who goes first, so that neither always meets a warmer machine.
    const linux = async () => {
      for (const variant of variants) variant.runs.push(await linuxWindow(display, layout, variant.env));
      if (baselineProgram) baselineRuns.push(await linuxWindow(display, layout, {}, baselineProgram));
    };
    const other = async () => {
      chromiumRuns.push(await chromiumPage(display));
      if (baselinePage) baselineChromiumRuns.push(await chromiumPage(display, pathToFileURL(baselinePage).href));
      floorRuns.push(await chromiumAudioFloor(display));
    };
    for (const step of round % 2 === 0 ? [linux, other] : [other, linux]) await step();
  }
} finally {
  stop();
}

const cell = (text, size) => String(text).padStart(size);
const mean = (runs, pick) => {
  const figures = {};
  for (const field of ['share', 'resident', 'pss']) {
    const values = runs.map((run) => pick(run)[field]);
    figures[field] = values.includes(null) ? null : average(values);
  }
  // Counted once per page where the page frames are readable (as root), else the proportional set.
  figures.memory = figures.resident ?? figures.pss;
  return figures;
};
const memoryCell = (figures) => cell(`${mebibytes(figures.memory)} (${mebibytes(figures.pss).trim()})`, 20);
const floor = mean(floorRuns, (run) => run.result);

console.log(`The Linux window against Chromium (${chromiumRuns[0].checks.size} page), one at a time on Xvfb ${display}: ` +
  `${seconds} s per figure, mean of ${rounds} round(s).`);
console.log("CPU: user + system time of all the program's processes, in % of one core.");
console.log(
  floor.resident === null
    ? 'Memory: proportional set size (PSS) of all its processes, each shared page split between them (page frames unreadable: not root).'
    : "Memory: resident pages of all the program's processes, each page counted once; their proportional set size (PSS) in brackets.",
);
for (const variant of variants) {
  console.log('');
  console.log(`Linux window${variant.text ? ` with ${variant.text}` : ''}, ${program}:`);
  console.log(`${'mode'.padEnd(28)} ${cell('Linux', 6)} ${cell('Chromium', 8)} ${cell('ratio', 6)}   ${cell('Linux (PSS)', 20)} ${cell('Chromium (PSS)', 20)} ${cell('ratio', 6)}`);
  for (const { key, label, linuxOnly } of modes) {
    const linux = mean(variant.runs, (run) => run.results[key]);
    if (linuxOnly) {
      console.log(`${label.padEnd(28)} ${percent(linux.share)} ${cell('—', 8)} ${cell('', 6)}   ${memoryCell(linux)}`);
      continue;
    }
    const other = mean(chromiumRuns, (run) => run.results[key]);
    console.log(
      `${label.padEnd(28)} ${percent(linux.share)} ${cell(percent(other.share), 8)} ${ratio(linux.share, other.share)}   ` +
        `${memoryCell(linux)} ${memoryCell(other)} ${ratio(linux.memory, other.memory)}`,
    );
  }
  console.log(`${'Chromium audio floor'.padEnd(28)} ${cell('', 6)} ${cell(percent(floor.share), 8)} ${cell('', 6)}   ${cell('', 20)} ${memoryCell(floor)}`);
  const share = (key) => mean(variant.runs, (run) => run.results[key]).share;
  console.log(
    `Screensaver on ÷ seen ${ratio(share('playingScreenSaver'), share('playingMoving')).trim()} (goal ≤ 0.35×), ` +
      `÷ minimised ${ratio(share('playingScreenSaver'), share('playingMinimised')).trim()} (goal ≤ 1.1×).`,
  );
}
console.log('');

// The build under test against the baseline build, the same program and
// page otherwise: the Linux window, and Chromium showing each build's page.
if (baselineProgram) {
  console.log(`Before (${baselineProgram}) and after (${program}), CPU in % of one core:`);
  console.log(
    `${'mode'.padEnd(28)} ${cell('Linux before', 12)} ${cell('after', 6)} ${cell('÷', 6)}   ${cell('Chromium before', 15)} ${cell('after', 6)} ${cell('÷', 6)}`,
  );
  for (const { key, label, linuxOnly } of modes) {
    const before = mean(baselineRuns, (run) => run.results[key]).share;
    const after = mean(variants[0].runs, (run) => run.results[key]).share;
    const chromiumCells = linuxOnly
      ? `${cell('—', 15)}`
      : (() => {
          const chromiumBefore = mean(baselineChromiumRuns, (run) => run.results[key]).share;
          const chromiumAfter = mean(chromiumRuns, (run) => run.results[key]).share;
          return `${cell(percent(chromiumBefore), 15)} ${percent(chromiumAfter)} ${ratio(chromiumAfter, chromiumBefore)}`;
        })();
    console.log(`${label.padEnd(28)} ${cell(percent(before), 12)} ${percent(after)} ${ratio(after, before)}   ${chromiumCells}`);
  }
  console.log('');
}

// Where the time goes, by process, playing with the waves moving.
const byName = (runs, key) => {
  const names = {};
  for (const run of runs)
    for (const [name, share] of Object.entries(run.results[key].byName)) names[name] = (names[name] ?? 0) + share / runs.length;
  return Object.entries(names)
    .filter(([, share]) => share >= 0.005)
    .sort((a, b) => b[1] - a[1])
    .map(([name, share]) => `${name} ${percent(share).trim()}`)
    .join(', ');
};
console.log('Playing with the waves moving, by process:');
for (const variant of variants) console.log(`  Linux${variant.text ? ` (${variant.text})` : ''}: ${byName(variant.runs, 'playingMoving')}`);
console.log(`  Chromium: ${byName(chromiumRuns, 'playingMoving')}`);

// The figures mean something only if both really played and paused.
const all = (runs, check) => (runs.every((run) => run.checks[check]) ? 'yes' : 'NO');
const linuxRuns = [...variants.flatMap((variant) => variant.runs), ...baselineRuns];
console.log(
  `Checks: Linux motion paused ${all(linuxRuns, 'paused')}, level meter filled ${all(linuxRuns, 'metered')}, ` +
    `waves rested under the screensaver ${all(linuxRuns, 'rested')} and moved again ${all(linuxRuns, 'movingAgain')}, ` +
    `minimised ${all(linuxRuns, 'minimised')}; Chromium motion paused ${all([...chromiumRuns, ...baselineChromiumRuns], 'paused')}, ` +
    `audio running ${all([...chromiumRuns, ...baselineChromiumRuns], 'audioRuns')}, ` +
    `minimised and playing ${all([...chromiumRuns, ...baselineChromiumRuns], 'minimised')}; ` +
    `audio floor running ${all(floorRuns, 'audioRuns')}.`,
);
