// A process's memory maps (/proc/PID/smaps) taken at two moments, and what
// grew between them: by kind of mapping (the malloc heap, anonymous memory,
// shared memory, files, stacks) and mapping by mapping.
import { readFileSync } from 'node:fs';

// Where a mapping's memory comes from, by its name in smaps.
export function kindOf(name) {
  if (name === '[heap]') return 'malloc heap';
  if (name === '') return 'anonymous';
  if (name.startsWith('[stack')) return 'stacks';
  if (/^\/memfd:|^\/dev\/shm\/|^\/SYSV|\(deleted\)$/.test(name)) return 'shared memory';
  if (name.startsWith('[')) return name;
  return 'files';
}

// Every mapping: its address range, name, kind, and resident, proportional
// and private dirty sizes in KiB. Empty once the process has ended.
export function parseMaps(text) {
  const mappings = [];
  let current = null;
  for (const line of text.split('\n')) {
    const header = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) {
      const name = header[4].trim();
      current = { start: header[1], end: header[2], perms: header[3], name, kind: kindOf(name), rss: 0, pss: 0, private: 0 };
      mappings.push(current);
      continue;
    }
    const size = /^(Rss|Pss|Private_Dirty):\s+(\d+) kB/.exec(line);
    if (!size || !current) continue;
    if (size[1].startsWith('Private')) current.private += Number(size[2]);
    else current[size[1].toLowerCase()] = Number(size[2]);
  }
  return mappings;
}

export function readMaps(pid) {
  try {
    return parseMaps(readFileSync(`/proc/${pid}/smaps`, 'utf8'));
  } catch {
    return [];
  }
}

function byKind(mappings) {
  const kinds = new Map();
  for (const { kind, rss, pss, private: own } of mappings) {
    const sum = kinds.get(kind) ?? { count: 0, rss: 0, pss: 0, private: 0 };
    kinds.set(kind, { count: sum.count + 1, rss: sum.rss + rss, pss: sum.pss + pss, private: sum.private + own });
  }
  return kinds;
}

// What changed from `before` to `after`: each kind's totals, and the
// mappings whose resident size changed most. A mapping is the same one if it
// starts at the same address with the same name; a heap that grew keeps its
// start, an anonymous region that moved shows as one gone and one new.
export function mapsDifference(before, after, top = 12) {
  const kindsBefore = byKind(before);
  const kindsAfter = byKind(after);
  const kinds = [...new Set([...kindsBefore.keys(), ...kindsAfter.keys()])].map((kind) => {
    const was = kindsBefore.get(kind) ?? { count: 0, rss: 0, pss: 0, private: 0 };
    const is = kindsAfter.get(kind) ?? { count: 0, rss: 0, pss: 0, private: 0 };
    return { kind, before: was, after: is, rss: is.rss - was.rss, pss: is.pss - was.pss, private: is.private - was.private };
  });
  kinds.sort((a, b) => Math.abs(b.rss) - Math.abs(a.rss));
  const key = (mapping) => `${mapping.start} ${mapping.name}`;
  const earlier = new Map(before.map((mapping) => [key(mapping), mapping]));
  const later = new Map(after.map((mapping) => [key(mapping), mapping]));
  const changes = [];
  for (const [name, mapping] of later) {
    const was = earlier.get(name);
    changes.push({ ...mapping, state: was ? '' : 'new', rssBefore: was?.rss ?? 0, rssChange: mapping.rss - (was?.rss ?? 0) });
  }
  for (const [name, mapping] of earlier)
    if (!later.has(name)) changes.push({ ...mapping, rss: 0, state: 'gone', rssBefore: mapping.rss, rssChange: -mapping.rss });
  changes.sort((a, b) => Math.abs(b.rssChange) - Math.abs(a.rssChange));
  return { kinds, mappings: changes.filter((change) => change.rssChange !== 0).slice(0, top) };
}

const mib = (kib) => `${(kib / 1024).toFixed(1)}`.padStart(7);
const signed = (kib) => `${kib >= 0 ? '+' : ''}${(kib / 1024).toFixed(1)}`.padStart(7);

export function printMapsDifference({ kinds, mappings }, log = console.log) {
  const column = (title) => title.padStart(24);
  log(`${'kind'.padEnd(16)} ${'maps'.padStart(9)}  ${column('resident MiB')}  ${column('proportional MiB')}  ${column('private dirty MiB')}`);
  const change = (before, after, difference) => `${mib(before)} →${mib(after)} ${signed(difference)}`;
  for (const { kind, before, after, rss, pss, private: own } of kinds)
    log(
      `${kind.slice(0, 16).padEnd(16)} ${`${before.count}→${after.count}`.padStart(9)}  ` +
        `${change(before.rss, after.rss, rss)}  ${change(before.pss, after.pss, pss)}  ${change(before.private, after.private, own)}`,
    );
  log('Mappings whose resident size changed most (MiB):');
  for (const change of mappings) {
    const size = (parseInt(change.end, 16) - parseInt(change.start, 16)) / 2 ** 20;
    log(
      `  ${signed(change.rssChange)} (${mib(change.rssBefore).trim()} → ${mib(change.rss).trim()}) ` +
        `${change.start} ${change.perms} ${size.toFixed(1)} MiB mapped ${change.name || '(anonymous)'}${change.state ? ` [${change.state}]` : ''}`,
    );
  }
}
