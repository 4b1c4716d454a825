// WebKit's memory sampler, which WEBKIT_SAMPLE_MEMORY=1 turns on: once a
// second each of the program's processes appends its memory figures, the
// JavaScript heap's among them, to a file of its own in TMPDIR, named after
// the process ("WebKitWebProces-Ab12Cd") and headed "Process: <name> Pid: <pid>".
import { closeSync, fstatSync, openSync, readdirSync, readFileSync, readSync } from 'node:fs';
import { join } from 'node:path';

const fields = {
  Timestamp: 'time',
  'JavaScript Heap In Use': 'heapInUse',
  'JavaScript Heap Committed Memory': 'heapCommitted',
};

// The samples of one file, in order: each with its time (seconds since the
// epoch) and the heap in use and committed, in bytes. A sample still being
// written, at the end, is left out.
export function parseSamples(text) {
  const samples = [];
  let current = null;
  for (const line of text.split('\n')) {
    const match = /^\t(\S.*?)\s+(\d+)$/.exec(line);
    if (!match) continue;
    const name = fields[match[1]];
    if (name === 'time') {
      current = {};
      samples.push(current);
    }
    if (name && current) current[name] = Number(match[2]);
  }
  return samples.filter((sample) => sample.heapCommitted !== undefined);
}

// The first bytes of a file, as text.
function head(path, length) {
  const descriptor = openSync(path, 'r');
  try {
    const buffer = Buffer.alloc(length);
    return buffer.toString('utf8', 0, readSync(descriptor, buffer, 0, length, 0));
  } finally {
    closeSync(descriptor);
  }
}

// The sampler's file of the process `pid` in `folder`, or null.
export function samplerFile(folder, pid) {
  let names;
  try {
    names = readdirSync(folder);
  } catch {
    return null;
  }
  const header = new RegExp(`^Process: \\S+ Pid: ${pid}\\n`);
  for (const name of names) {
    try {
      if (header.test(head(join(folder, name), 100))) return join(folder, name);
    } catch {}
  }
  return null;
}

// The last whole sample of a file, read from its end alone (a night's file
// grows to tens of megabytes).
export function latestSample(path) {
  if (!path) return null;
  let descriptor;
  try {
    descriptor = openSync(path, 'r');
  } catch {
    return null;
  }
  try {
    const size = fstatSync(descriptor).size;
    const length = Math.min(size, 4096);
    const buffer = Buffer.alloc(length);
    readSync(descriptor, buffer, 0, length, size - length);
    return parseSamples(buffer.toString('utf8')).at(-1) ?? null;
  } finally {
    closeSync(descriptor);
  }
}

export function allSamples(path) {
  try {
    return parseSamples(readFileSync(path, 'utf8'));
  } catch {
    return [];
  }
}
