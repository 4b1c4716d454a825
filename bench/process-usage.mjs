// What a program costs the machine, read from /proc: the processor time and
// the memory of all its processes together.
//
// A program is its first process, every descendant, and every process of the
// session it leads: helpers that detach from their parent (a crash reporter,
// say) stay in the session. Start the program in a session of its own.
import { execFileSync } from 'node:child_process';
import { closeSync, openSync, readdirSync, readFileSync, readSync } from 'node:fs';

const pageSize = Number(execFileSync('getconf', ['PAGESIZE'], { encoding: 'utf8' }).trim()) || 4096;
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;

function readText(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null; // the process ended meanwhile
  }
}

// The command's name, with its role for programs whose processes all share
// one name (Chromium's renderer, GPU and utility processes).
function nameOf(pid, command) {
  const role = /--type=([\w-]+)/.exec((readText(`/proc/${pid}/cmdline`) ?? '').replaceAll('\0', ' '))?.[1];
  return role ? `${command} ${role}` : command;
}

// pid, parent, session and processor time (user + system, in seconds) of every
// process. The name field may hold spaces and brackets, so fields are counted
// from its closing bracket.
function allProcesses() {
  const processes = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readText(`/proc/${entry}/stat`);
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    processes.push({
      pid: Number(entry),
      name: nameOf(entry, stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))),
      parent: Number(fields[1]),
      session: Number(fields[3]),
      started: fields[19],
      cpu: (Number(fields[11]) + Number(fields[12])) / ticksPerSecond,
    });
  }
  return processes;
}

export function programProcesses(rootPid) {
  const processes = allProcesses();
  const children = new Map();
  for (const proc of processes) {
    if (!children.has(proc.parent)) children.set(proc.parent, []);
    children.get(proc.parent).push(proc);
  }
  const members = new Map();
  const root = processes.find((proc) => proc.pid === rootPid);
  if (!root) return [];
  const visit = (proc) => {
    if (members.has(proc.pid)) return;
    members.set(proc.pid, proc);
    for (const child of children.get(proc.pid) ?? []) visit(child);
  };
  visit(root);
  for (const proc of processes) if (proc.session === rootPid) visit(proc);
  return [...members.values()];
}

// Processor time the program used while `during` ran, as a share of one core,
// and each process's share by name.
export async function cpuShare(rootPid, during) {
  const key = (proc) => `${proc.pid}/${proc.started}`;
  const before = new Map(programProcesses(rootPid).map((proc) => [key(proc), proc]));
  const start = process.hrtime.bigint();
  await during();
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const byName = {};
  let total = 0;
  for (const after of programProcesses(rootPid)) {
    // A process that started meanwhile counts from zero.
    const used = after.cpu - (before.get(key(after))?.cpu ?? 0);
    total += used;
    byName[after.name] = (byName[after.name] ?? 0) + used / seconds;
  }
  return { share: total / seconds, byName };
}

// The physical pages one process holds, as page frame numbers, read from
// /proc/<pid>/pagemap for the mappings that have resident pages. Only root
// sees the frame numbers; for anyone else they read as 0.
function residentFrames(pid, frames) {
  const smaps = readText(`/proc/${pid}/smaps`);
  if (!smaps) return;
  let descriptor;
  try {
    descriptor = openSync(`/proc/${pid}/pagemap`, 'r');
  } catch {
    return;
  }
  try {
    let range = null;
    for (const line of smaps.split('\n')) {
      const mapping = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
      if (mapping) {
        range = [parseInt(mapping[1], 16), parseInt(mapping[2], 16)];
        continue;
      }
      const rss = /^Rss:\s+(\d+) kB/.exec(line);
      if (!rss || Number(rss[1]) === 0 || !range || range[1] > 2 ** 47) continue;
      const pages = (range[1] - range[0]) / pageSize;
      const entries = Buffer.alloc(pages * 8);
      try {
        readSync(descriptor, entries, 0, entries.length, (range[0] / pageSize) * 8);
      } catch {
        continue;
      }
      for (let offset = 0; offset < entries.length; offset += 8) {
        const high = entries.readUInt32LE(offset + 4);
        if (high & 0x80000000) frames.add((high & 0x7fffff) * 2 ** 32 + entries.readUInt32LE(offset));
      }
    }
  } finally {
    closeSync(descriptor);
  }
}

// Memory of the program now, in MiB:
//  - resident: every physical page any of its processes holds, counted once
//    (pages its processes share with each other once, libraries in full, as
//    for a program running alone); null when the page frames cannot be read;
//  - pss: the proportional set, each shared page split between the processes
//    mapping it, which also depends on what else runs on the machine (plain
//    resident sets summed would count a page shared by ten processes ten times).
export function memory(rootPid) {
  let pss = 0;
  const frames = new Set();
  for (const { pid } of programProcesses(rootPid)) {
    pss += processMemory(pid).pss;
    residentFrames(pid, frames);
  }
  frames.delete(0);
  const resident = frames.size > 0 ? (frames.size * pageSize) / 2 ** 20 : null;
  return { resident, pss };
}

// One process's memory in MiB (0 once it ended): its resident set, its
// proportional set, and its private dirty pages (what it wrote and it alone
// holds: its heaps). The last alone does not move when other programs
// sharing its libraries start or end, which turns its clean library pages
// from private to shared and changes their split.
export function processMemory(pid) {
  const rollup = readText(`/proc/${pid}/smaps_rollup`) ?? '';
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0) / 1024;
  return { resident: field('Rss'), pss: field('Pss'), privateDirty: field('Private_Dirty') };
}
