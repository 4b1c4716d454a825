// The real Linux window playing the default mix, waves moving, for a long
// time (a night), on Xvfb with a private sound server: the build under test
// and, given TOVMERE_SOAK_BASELINE (the path of another build's program),
// that one beside it in the same run, each on a display and a sound server
// of its own. Every few minutes one row per program with each process's
// resident and proportional memory, its private dirty memory and its share
// of a core since the row before, the web process's JavaScript heap (WebKit's
// memory sampler), and what the sound server heard in that time (dropouts,
// and each channel's level). It ends with each process's growth per hour
// over the last two thirds of the run (the least-squares slope) and its
// memory at the start and the end, the JavaScript heap of the ten minutes
// after Play, where the dropouts fell against the benchmark's own reads, and
// what grew in the web process's memory maps. Asserts nothing.
//
// TOVMERE_SOAK_MINUTES (480) how long it plays, TOVMERE_SOAK_ROW_MINUTES (5)
// how often it prints; both take fractions. TOVMERE_SOAK_HEAP_SAMPLER=0
// leaves WebKit's sampler off (it wakes each process once a second). Ctrl+C ends the run early with
// its summary. TOVMERE_PROGRAM measures another build of the program.
// Not part of the `bench` target: `cmake --build build/linux --target bench-soak`.
import { existsSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { mapsDifference, printMapsDifference } from './memory-maps.mjs';
import { leastSquaresSlope } from './slope.mjs';
import { roles, startSoakProgram } from './soak-program.mjs';
import { dropoutsNear } from './dropout-timing.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const program = process.env.TOVMERE_PROGRAM ?? join(repo, 'build/linux/host/tovmere');
const baseline = process.env.TOVMERE_SOAK_BASELINE || null;
const driverPath = process.env.TOVMERE_WINDOW_DRIVER ?? join(repo, 'build/linux/bench/window_driver');
const listenerPath = process.env.TOVMERE_SOUND_LISTENER ?? join(repo, 'build/linux/bench/sound_listener');
const minutes = Number(process.env.TOVMERE_SOAK_MINUTES ?? 480);
const rowMinutes = Number(process.env.TOVMERE_SOAK_ROW_MINUTES ?? 5);
const sampleMemory = process.env.TOVMERE_SOAK_HEAP_SAMPLER !== '0';
// Between hearing and reading the processes' memory, so that a dropout tells
// which of the two it lies near.
const readPause = 5000;

const needed = [['the Linux program', program], ['the window driver', driverPath], ['the sound listener', listenerPath]];
if (baseline) needed.push(['the baseline program (TOVMERE_SOAK_BASELINE)', baseline]);
for (const [what, path] of needed) {
  if (!existsSync(path)) {
    console.log(`skipped: ${what} is not built (${path})`);
    process.exit(0);
  }
}
if (spawnSync('which', ['Xvfb']).status !== 0) {
  console.log('skipped: Xvfb is not installed');
  process.exit(0);
}

let stopEarly = null;
const stopped = new Promise((done) => (stopEarly = done));
process.on('SIGINT', () => {
  console.log('(ended early: summary of the rows so far)');
  stopEarly();
});

const cell = (text, size) => String(text).padStart(size);
const mib = (value) => cell(value.toFixed(0), 5);
const heapCell = (heap) => cell(heap ? heap.committed.toFixed(1) : '–', 6);

const builds = [{ label: 'new', program }, ...(baseline ? [{ label: 'baseline', program: baseline }] : [])];
const labelSize = Math.max(...builds.map(({ label }) => label.length));
// Per build: its rows, and the web process's maps at the start and the last row.
const runs = builds.map((build) => ({ ...build, rows: [], mapsAtStart: { pid: null, maps: [] }, mapsAtEnd: { pid: null, maps: [] } }));

function rowLine(run, row, last, seconds, heard) {
  const cells = roles.map(({ label }) => {
    const proc = row.processes[label];
    if (!proc) return cell('gone', label === 'web' ? 37 : 30);
    const before = last?.[label];
    // A process that started meanwhile counts from zero.
    const cpu = seconds ? `${cell(((proc.cpu - (before?.key === proc.key ? before.cpu : 0)) / seconds * 100).toFixed(0), 3)}%` : cell('', 4);
    const mark = before && before.key !== proc.key ? '*' : ' ';
    const heap = label === 'web' ? ` ${heapCell(row.heap)}` : '';
    return `${mark}${cell('', 6)} ${mib(proc.resident)} ${mib(proc.pss)} ${mib(proc.privateDirty)} ${cpu}${heap}`;
  });
  const sound = heard
    ? `${cell(heard.seconds.toFixed(0), 7)} ${cell(heard.count, 5)} ${cell(heard.droppedMs.toFixed(0), 6)} ` +
      `${cell(heard.left.toFixed(5), 7)} ${cell(heard.right.toFixed(5), 7)}`
    : cell(seconds ? 'not heard' : '', 7);
  return `${cell(row.minute.toFixed(1), 6)} ${run.label.padEnd(labelSize)} │ ${cells.join(' │ ')} │ ${sound}`;
}

// A row of one program: its processes' memory and the web process's heap and maps.
function takeRow(run, minute) {
  const processes = run.soak.sample();
  const web = processes.web;
  const row = { minute, processes, heap: web ? run.soak.heap(web.pid) : null };
  // Read at every row, so that a run ended early still has them.
  if (web) run.mapsAtEnd = { pid: web.pid, maps: run.soak.maps(web.pid) };
  return row;
}

const started = await Promise.allSettled(runs.map((run) => startSoakProgram({ ...run, driverPath, listenerPath, sampleMemory })));
const failed = started.find(({ status }) => status === 'rejected');
for (const [i, result] of started.entries()) if (result.status === 'fulfilled') runs[i].soak = result.value;
try {
  if (failed) throw failed.reason;
  const startedAt = Date.now();
  const last = new Map();
  for (const run of runs) {
    const row = takeRow(run, 0);
    run.mapsAtStart = run.mapsAtEnd;
    run.rows.push(row);
    last.set(run, { processes: row.processes, time: startedAt });
  }
  console.log(
    `The Linux window playing the default mix, waves moving, on Xvfb with a private sound server, each build on its own: ` +
      `${minutes} min, a row every ${rowMinutes} min.`,
  );
  for (const run of runs) console.log(`  ${run.label.padEnd(labelSize)} ${run.program}`);
  console.log(
    'Memory in MiB of each process: resident (RSS), proportional (PSS: shared pages split with every process mapping them, ' +
      'other programs on the machine too) and private dirty (written pages it alone holds, its heaps: unlike the others, not ' +
      'moved by other programs); CPU in % of one core since the row before; * a new process. JS heap: the web process\'s ' +
      'JavaScript heap, committed, in MiB, from WebKit\'s memory sampler.',
  );
  console.log(
    'Heard: dropouts (runs of ≥ 1 ms of exact silence) and the milliseconds they took, and the RMS level of each channel ' +
      '(the default mix: 0.0018).',
  );
  const header = roles
    .map(({ label }) => `${label.padEnd(7)} ${cell('RSS', 5)} ${cell('PSS', 5)} ${cell('dirty', 5)} ${cell('CPU', 4)}${label === 'web' ? ` ${cell('JS heap', 6)}` : ''}`)
    .join(' │ ');
  console.log(`${cell('min', 6)} ${''.padEnd(labelSize)} │ ${header} │ ${cell('heard s', 7)} ${cell('drops', 5)} ${cell('ms', 6)} ${cell('RMS L', 7)} ${cell('RMS R', 7)}`);
  for (const run of runs) console.log(rowLine(run, run.rows[0], null, 0, null));

  const end = startedAt + minutes * 60000;
  while (Date.now() < end) {
    const wait = Math.min(rowMinutes * 60000, end - Date.now());
    if ((await Promise.race([sleep(wait).then(() => 'row'), stopped.then(() => 'stop')])) === 'stop') break;
    const heard = new Map();
    for (const run of runs) heard.set(run, await run.soak.hear());
    await sleep(readPause);
    for (const run of runs) {
      const now = Date.now();
      const row = takeRow(run, (now - startedAt) / 60000);
      const before = last.get(run);
      console.log(rowLine(run, row, before.processes, (now - before.time) / 1000, heard.get(run)));
      run.rows.push(row);
      last.set(run, { processes: row.processes, time: now });
    }
    for (const run of runs) if (run.soak.exited()) console.log(`The ${run.label} program ended during the run:\n${run.soak.stderr()}`);
    if (runs.some((run) => run.soak.exited())) break;
  }
  // The dropouts since the last row, for where they fell.
  await sleep(readPause);
  for (const run of runs) await run.soak.hear();
  summary(startedAt, Date.now());
} catch (error) {
  console.log(`The run stopped: ${error.message}`);
} finally {
  for (const run of runs) await run.soak?.end();
}

function summary(startedAt, endedAt) {
  const slopes = (points, value) => leastSquaresSlope(points.map((row) => row.minute / 60), points.map(value));
  const lastRows = runs[0].rows;
  if (lastRows.length < 3) return;
  const from = lastRows[lastRows.length - 1].minute / 3;
  console.log('');
  console.log(
    `Growth per hour over the last two thirds (from minute ${from.toFixed(1)}), least-squares slope, ` +
      'and the memory at the start and the last row (MiB):',
  );
  for (const run of runs) {
    const tail = run.rows.filter((row) => row.minute >= from);
    const first = run.rows[0];
    const final = run.rows[run.rows.length - 1];
    for (const { label } of roles) {
      const points = tail.filter((row) => row.processes[label]);
      const name = `${run.label.padEnd(labelSize)} ${label.padEnd(8)}`;
      if (points.length < 2) {
        console.log(`  ${name} too few rows`);
        continue;
      }
      const slope = (field) => cell(slopes(points, (row) => row.processes[label][field]).toFixed(1), 6);
      const span = (field) =>
        `${cell(first.processes[label]?.[field].toFixed(1) ?? '–', 6)} → ${cell(final.processes[label]?.[field].toFixed(1) ?? '–', 6)}`;
      console.log(
        `  ${name} RSS ${slope('resident')} MiB/h  PSS ${slope('pss')} MiB/h  private dirty ${slope('privateDirty')} MiB/h` +
          `   private dirty ${span('privateDirty')}   RSS ${span('resident')}`,
      );
    }
    const heapPoints = tail.filter((row) => row.heap);
    if (heapPoints.length >= 2)
      console.log(
        `  ${run.label.padEnd(labelSize)} JS heap  committed ${cell(slopes(heapPoints, (row) => row.heap.committed).toFixed(1), 6)} MiB/h` +
          `   ${cell(first.heap?.committed.toFixed(1) ?? '–', 6)} → ${cell(final.heap?.committed.toFixed(1) ?? '–', 6)} MiB`,
      );
  }
  printHeapAfterPlay();
  printDropouts(startedAt, endedAt);
  for (const run of runs) {
    const { mapsAtStart, mapsAtEnd } = run;
    if (mapsAtStart.pid && mapsAtEnd.pid !== mapsAtStart.pid) {
      console.log(`\n${run.label}: the web process was replaced during the run (${mapsAtStart.pid} → ${mapsAtEnd.pid}): no maps to compare.`);
    } else if (mapsAtStart.maps.length && mapsAtEnd.maps.length) {
      console.log('');
      console.log(`${run.label}: the web process's memory maps, at the start and at the last row:`);
      printMapsDifference(mapsDifference(mapsAtStart.maps, mapsAtEnd.maps));
    }
  }
}

// The web process's JavaScript heap in the ten minutes after Play, a figure a
// minute from the sampler's samples (one a second): committed and in use.
function printHeapAfterPlay() {
  const perRun = runs.map((run) => {
    const samples = run.soak.heapSamples();
    const played = run.soak.playedAt / 1000;
    return Array.from({ length: 11 }, (_, minute) => samples.find((sample) => sample.time >= played + minute * 60) ?? null);
  });
  if (perRun.every((samples) => samples.every((sample) => !sample))) {
    console.log('\nWebKit\'s memory sampler wrote nothing: no JavaScript heap figures.');
    return;
  }
  console.log('');
  console.log("The web process's JavaScript heap after Play (WebKit's memory sampler), committed / in use, MiB:");
  console.log(`  ${cell('min', 4)}  ${runs.map(({ label }) => cell(label, 15)).join('  ')}`);
  const figure = (sample) => (sample ? `${(sample.heapCommitted / 2 ** 20).toFixed(1)} / ${(sample.heapInUse / 2 ** 20).toFixed(1)}` : '–');
  for (let minute = 0; minute <= 10; minute++)
    console.log(`  ${cell(minute, 4)}  ${perRun.map((samples) => cell(figure(samples[minute]), 15)).join('  ')}`);
  const peaks = runs.map((run) => {
    const played = run.soak.playedAt / 1000;
    const within = run.soak.heapSamples().filter((sample) => sample.time >= played && sample.time <= played + 600);
    return within.length ? Math.max(...within.map((sample) => sample.heapCommitted)) / 2 ** 20 : null;
  });
  console.log(`  ${cell('peak', 4)}  ${peaks.map((peak) => cell(peak === null ? '–' : `${peak.toFixed(1)} committed`, 15)).join('  ')}`);
}

// Where the dropouts fell: near the benchmark's reads of the processes'
// memory, near its reading of the recording, or elsewhere, against the share
// of the time those reads cover.
function printDropouts(startedAt, endedAt) {
  console.log('');
  console.log('Dropouts against the benchmark\'s own acts (from 0.5 s before each to 1.5 s after it):');
  for (const run of runs) {
    const { acts, dropouts } = run.soak;
    const heard = dropouts.filter(({ time }) => time >= startedAt);
    const reads = acts.filter(({ kind }) => kind !== 'hear');
    const hears = acts.filter(({ kind }) => kind === 'hear');
    const window = { from: startedAt, to: endedAt };
    const byReads = dropoutsNear(heard, reads, window);
    const byHears = dropoutsNear(heard, hears, window);
    const nearReads = byReads.near.filter(({ near }) => near).length;
    const nearHears = byHears.near.filter(({ near }, i) => near && !byReads.near[i].near).length;
    const longest = Math.max(0, ...reads.map(({ start, end }) => end - start));
    console.log(
      `  ${run.label.padEnd(labelSize)} ${heard.length} dropouts: ${nearReads} near a read of the memory (which covers ` +
        `${(byReads.chance * 100).toFixed(1)} % of the time; the longest read took ${longest} ms), ${nearHears} near a read ` +
        `of the recording (${(byHears.chance * 100).toFixed(1)} %), ${heard.length - nearReads - nearHears} elsewhere`,
    );
  }
}
