// The real Linux window playing the default mix, waves moving, for a long
// time (a night), on Xvfb with a private sound server: every few minutes one
// row with each process's resident and proportional memory and its share of
// a core since the row before, and what the sound server heard in that time
// (dropouts, and each channel's level). It ends with each process's growth
// per hour over the last two thirds of the run (the least-squares slope), and
// what grew in the web process's memory maps. Asserts nothing.
//
// TOVMERE_SOAK_MINUTES (480) how long it plays, TOVMERE_SOAK_ROW_MINUTES (5)
// how often it prints; both take fractions. Ctrl+C ends the run early with
// its summary. TOVMERE_PROGRAM measures another build of the program.
// Not part of the `bench` target: `cmake --build build/linux --target bench-soak`.
import { existsSync, readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { processMemory, programProcesses } from './process-usage.mjs';
import { startAnswering, startDisplay, startDriver, startProgram, until } from './linux-window.mjs';
import { mapsDifference, printMapsDifference, readMaps } from './memory-maps.mjs';
import { leastSquaresSlope } from './slope.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const program = process.env.TOVMERE_PROGRAM ?? join(repo, 'build/linux/host/tovmere');
const driverPath = process.env.TOVMERE_WINDOW_DRIVER ?? join(repo, 'build/linux/bench/window_driver');
const listenerPath = process.env.TOVMERE_SOUND_LISTENER ?? join(repo, 'build/linux/bench/sound_listener');
const minutes = Number(process.env.TOVMERE_SOAK_MINUTES ?? 480);
const rowMinutes = Number(process.env.TOVMERE_SOAK_ROW_MINUTES ?? 5);

for (const [what, path] of [['the Linux program', program], ['the window driver', driverPath], ['the sound listener', listenerPath]]) {
  if (!existsSync(path)) {
    console.log(`skipped: ${what} is not built (${path})`);
    process.exit(0);
  }
}
if (spawnSync('which', ['Xvfb']).status !== 0) {
  console.log('skipped: Xvfb is not installed');
  process.exit(0);
}

// The processes by role; WebKit's helpers by the names the kernel keeps
// (15 characters).
const roles = [
  { label: 'program', matches: (proc, root) => proc.pid === root },
  { label: 'web', matches: (proc) => proc.name === 'WebKitWebProces' },
  { label: 'network', matches: (proc) => proc.name === 'WebKitNetworkPr' },
];

// Each role's process now: its pid, memory and processor time. A role whose
// process ended and came back (a web process restarted) gets the new one.
function sample(root) {
  const processes = programProcesses(root);
  const result = {};
  for (const role of roles) {
    const proc = processes.find((candidate) => role.matches(candidate, root));
    if (proc) result[role.label] = { pid: proc.pid, key: `${proc.pid}/${proc.started}`, cpu: proc.cpu, ...processMemory(proc.pid) };
  }
  return result;
}

let stopEarly = null;
const stopped = new Promise((done) => (stopEarly = done));
process.on('SIGINT', () => {
  console.log('(ended early: summary of the rows so far)');
  stopEarly();
});

const cell = (text, size) => String(text).padStart(size);
const mib = (value) => cell(value.toFixed(0), 5);

const { display, stop: stopDisplay } = await startDisplay();
const listener = startAnswering(listenerPath, {});
const rows = [];
let webMapsAtStart = [];
let webMapsAtEnd = { pid: null, maps: [] };
let webPid = null;
try {
  const environment = await listener.ask('environment');
  if (environment === 'none') throw new Error('the sound server did not start');
  const soundEnv = Object.fromEntries(
    environment.trim().split(/\s+/).map((pair) => [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)]),
  );
  const { child, stderrPath, removeFolders } = startProgram(program, display, soundEnv);
  const driver = startDriver(driverPath, display);
  try {
    if ((await driver.ask('window tovmere 90')) === 'none') throw new Error('no tovmere window appeared');
    if ((await driver.ask('ready 60')) === 'none') throw new Error('the page did not show its Play button');
    await driver.ask('play');
    await until(async () => Number(await driver.ask('meter')) > 20, 30, 'the level meter filling');
    await sleep(5000); // the sound settles before the first span
    await listener.ask('hear'); // what was heard before playing is not counted
    let last = sample(child.pid);
    webPid = last.web?.pid ?? null;
    if (webPid) webMapsAtStart = readMaps(webPid);
    const started = Date.now();
    let lastTime = started;
    console.log(
      `The Linux window playing the default mix, waves moving, on Xvfb ${display} with a private sound server: ` +
        `${minutes} min, a row every ${rowMinutes} min. ${program}`,
    );
    console.log('Memory in MiB of each process: resident (RSS), proportional (PSS: shared pages split with every process mapping them, other programs on the machine too) and private dirty (written pages it alone holds, its heaps: unlike the others, not moved by other programs); CPU in % of one core since the row before; * a new process.');
    console.log(
      'Heard: dropouts (runs of ≥ 1 ms of exact silence) and the milliseconds they took, and the RMS level of each channel ' +
        '(the default mix: 0.0018).',
    );
    console.log(
      `${cell('min', 6)} │ ${roles.map(({ label }) => `${label.padEnd(7)} ${cell('RSS', 5)} ${cell('PSS', 5)} ${cell('dirty', 5)} ${cell('CPU', 4)}`).join(' │ ')} │ ` +
        `${cell('heard s', 7)} ${cell('drops', 5)} ${cell('ms', 6)} ${cell('RMS L', 7)} ${cell('RMS R', 7)}`,
    );
    const end = started + minutes * 60000;
    while (Date.now() < end) {
      const wait = Math.min(rowMinutes * 60000, end - Date.now());
      if ((await Promise.race([sleep(wait).then(() => 'row'), stopped.then(() => 'stop')])) === 'stop') break;
      const now = Date.now();
      const current = sample(child.pid);
      const heard = (await listener.ask('hear')).split(' ').map(Number);
      const seconds = (now - lastTime) / 1000;
      const row = { minute: (now - started) / 60000, processes: {} };
      const cells = roles.map(({ label }) => {
        const proc = current[label];
        if (!proc) return cell('gone', 30);
        const before = last[label];
        // A process that started meanwhile counts from zero.
        const cpu = (proc.cpu - (before?.key === proc.key ? before.cpu : 0)) / seconds;
        row.processes[label] = proc;
        const mark = before && before.key !== proc.key ? '*' : ' ';
        return `${mark}${cell('', 6)} ${mib(proc.resident)} ${mib(proc.pss)} ${mib(proc.privateDirty)} ${cell((cpu * 100).toFixed(0), 3)}%`;
      });
      const [heardSeconds, drops, droppedMs, left, right] = heard;
      const sound = heard.length === 5 ? `${cell(heardSeconds.toFixed(0), 7)} ${cell(drops, 5)} ${cell(droppedMs.toFixed(0), 6)} ` +
        `${cell(left.toFixed(5), 7)} ${cell(right.toFixed(5), 7)}` : cell('not heard', 7);
      console.log(`${cell(row.minute.toFixed(1), 6)} │ ${cells.join(' │ ')} │ ${sound}`);
      rows.push(row);
      // Read at every row, so that a run ended early still has them.
      if (current.web) webMapsAtEnd = { pid: current.web.pid, maps: readMaps(current.web.pid) };
      last = current;
      lastTime = now;
    }
    if (child.exitCode !== null) console.log(`The program ended during the run:\n${readFileSync(stderrPath, 'utf8')}`);
  } finally {
    await driver.ask('close').catch(() => {});
    driver.stop();
    await Promise.race([new Promise((done) => child.on('exit', done)), sleep(10000)]);
    removeFolders();
  }
} catch (error) {
  console.log(`The run stopped: ${error.message}`);
} finally {
  listener.stop();
  await Promise.race([listener.ended(), sleep(10000)]);
  stopDisplay();
}

// Growth per hour over the last two thirds of the run: the start, where
// caches fill, is left out.
if (rows.length >= 2) {
  const from = rows[rows.length - 1].minute / 3;
  const tail = rows.filter((row) => row.minute >= from);
  console.log('');
  console.log(`Growth per hour over the last two thirds (from minute ${from.toFixed(1)}, ${tail.length} rows), least-squares slope:`);
  for (const { label } of roles) {
    const points = tail.filter((row) => row.processes[label]);
    if (points.length < 2) {
      console.log(`  ${label.padEnd(8)} too few rows`);
      continue;
    }
    const hours = points.map((row) => row.minute / 60);
    const slope = (field) => leastSquaresSlope(hours, points.map((row) => row.processes[label][field]));
    console.log(
      `  ${label.padEnd(8)} RSS ${cell(slope('resident').toFixed(1), 7)} MiB/h   PSS ${cell(slope('pss').toFixed(1), 7)} MiB/h   ` +
        `private dirty ${cell(slope('privateDirty').toFixed(1), 7)} MiB/h`,
    );
  }
}
if (webPid && rows.length > 0 && webMapsAtEnd.pid !== webPid) {
  console.log(`\nThe web process was replaced during the run (${webPid} → ${webMapsAtEnd.pid}): no maps to compare.`);
} else if (webMapsAtStart.length && webMapsAtEnd.maps.length) {
  console.log('');
  console.log("The web process's memory maps, at the start and at the last row:");
  printMapsDifference(mapsDifference(webMapsAtStart, webMapsAtEnd.maps));
}
