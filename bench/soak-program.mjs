// One program of a soak: the real Linux window on an X display of its own,
// playing to a private sound server of its own, with WebKit's memory sampler
// on unless asked not to (its files go to a folder of its own), so that two
// programs measured side by side share nothing but the machine.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { processMemory, programProcesses } from './process-usage.mjs';
import { startAnswering, startDisplay, startDriver, startProgram, until } from './linux-window.mjs';
import { readMaps } from './memory-maps.mjs';
import { latestSample, samplerFile, allSamples } from './heap-sampler.mjs';
import { wallTime } from './dropout-timing.mjs';

// The processes by role; WebKit's helpers by the names the kernel keeps
// (15 characters).
export const roles = [
  { label: 'program', matches: (proc, root) => proc.pid === root },
  { label: 'web', matches: (proc) => proc.name === 'WebKitWebProces' },
  { label: 'network', matches: (proc) => proc.name === 'WebKitNetworkPr' },
];

// Starts the program, presses Play and waits until the sound has settled.
// Throws, with everything it started ended, when the window, the page or the
// sound does not come.
export async function startSoakProgram({ label, program, driverPath, listenerPath, sampleMemory = true }) {
  const ended = [];
  const end = async () => {
    for (const step of ended.splice(0).reverse()) await step();
  };
  // What the benchmark did to this program and when (wall clock, ms): reads
  // of its processes' memory, reads of the recording.
  const acts = [];
  const timed = (kind, act) => {
    const start = Date.now();
    try {
      return act();
    } finally {
      acts.push({ kind, start, end: Date.now() });
    }
  };
  const dropouts = [];
  try {
    const { display, stop: stopDisplay } = await startDisplay();
    ended.push(stopDisplay);
    const listener = startAnswering(listenerPath, {});
    ended.push(async () => {
      listener.stop();
      await Promise.race([listener.ended(), sleep(10000)]);
    });
    const environment = await listener.ask('environment');
    if (environment === 'none') throw new Error('the sound server did not start');
    const soundEnv = Object.fromEntries(
      environment.trim().split(/\s+/).map((pair) => [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)]),
    );
    const samplerFolder = mkdtempSync(join(tmpdir(), 'tovmere-soak-sampler-'));
    ended.push(() => rmSync(samplerFolder, { recursive: true, force: true }));
    const { child, stderrPath, removeFolders } = startProgram(program, display, {
      ...soundEnv,
      ...(sampleMemory ? { WEBKIT_SAMPLE_MEMORY: '1' } : {}),
      TMPDIR: samplerFolder,
    });
    const driver = startDriver(driverPath, display);
    ended.push(async () => {
      await driver.ask('close').catch(() => {});
      driver.stop();
      await Promise.race([new Promise((done) => child.on('exit', done)), sleep(10000)]);
      removeFolders();
    });
    if ((await driver.ask('window tovmere 90')) === 'none') throw new Error(`${label}: no tovmere window appeared`);
    if ((await driver.ask('ready 60')) === 'none') throw new Error(`${label}: the page did not show its Play button`);
    const playedAt = Date.now();
    await driver.ask('play');
    await until(async () => Number(await driver.ask('meter')) > 20, 30, `${label}: the level meter filling`);
    await sleep(5000); // the sound settles before the first span
    await listener.ask('hear'); // what was heard before playing is not counted

    let samplerPath = null;
    let samplerPid = null;
    return {
      label,
      path: program,
      playedAt,
      acts,
      dropouts,
      exited: () => child.exitCode !== null,
      stderr: () => readFileSync(stderrPath, 'utf8'),
      // Each role's process now: its pid, memory and processor time. A role
      // whose process ended and came back (a web process restarted) gets the
      // new one.
      sample() {
        return timed('memory', () => {
          const processes = programProcesses(child.pid);
          const result = {};
          for (const role of roles) {
            const proc = processes.find((candidate) => role.matches(candidate, child.pid));
            if (proc) result[role.label] = { pid: proc.pid, key: `${proc.pid}/${proc.started}`, cpu: proc.cpu, ...processMemory(proc.pid) };
          }
          return result;
        });
      },
      maps: (pid) => timed('maps', () => readMaps(pid)),
      // The web process's JavaScript heap, committed and in use, in MiB, from
      // the sampler's last sample; null when WebKit wrote none.
      heap(pid) {
        if (pid !== samplerPid) {
          samplerPath = samplerFile(samplerFolder, pid);
          if (samplerPath) samplerPid = pid;
        }
        const sample = pid === samplerPid ? latestSample(samplerPath) : null;
        return sample && { committed: sample.heapCommitted / 2 ** 20, inUse: sample.heapInUse / 2 ** 20 };
      },
      // Every sample the web process's sampler wrote.
      heapSamples: () => (samplerPath ? allSamples(samplerPath) : []),
      // What the sound server heard since the last call: seconds, dropouts,
      // dropped ms, each channel's RMS; null when it heard nothing. Each
      // dropout is kept with its wall time.
      async hear() {
        const start = Date.now();
        const answer = (await listener.ask('hear')).split(' ');
        acts.push({ kind: 'hear', start, end: Date.now() });
        if (answer.length < 6) return null;
        const [seconds, count, droppedMs, left, right, spanEnd] = answer.slice(0, 6).map(Number);
        for (const entry of answer.slice(6)) {
          const [at, ms] = entry.split(':').map(Number);
          dropouts.push({ time: wallTime(at, spanEnd, start), ms });
        }
        return { seconds, count, droppedMs, left, right };
      },
      end,
    };
  } catch (error) {
    await end();
    throw error;
  }
}
