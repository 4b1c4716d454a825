// A small reader for 64-bit Portable Executable files: the headers, the
// imported DLLs and the resource tree, enough to check tovmere.exe without
// any Windows tool.

const directoryIndex = { import: 1, resource: 2, delayImport: 13 };

export function readPe(bytes) {
  if (bytes.toString('latin1', 0, 2) !== 'MZ') throw new Error('no MZ signature');
  const peAt = bytes.readUInt32LE(0x3c);
  if (bytes.toString('latin1', peAt, peAt + 4) !== 'PE\0\0') throw new Error('no PE signature');

  const fileHeaderAt = peAt + 4;
  const sectionCount = bytes.readUInt16LE(fileHeaderAt + 2);
  const optionalSize = bytes.readUInt16LE(fileHeaderAt + 16);
  const o = fileHeaderAt + 20; // the optional header
  const magic = bytes.readUInt16LE(o);
  if (magic !== 0x20b) throw new Error(`optional header magic 0x${magic.toString(16)}, not PE32+`);

  const header = {
    machine: bytes.readUInt16LE(fileHeaderAt),
    timeDateStamp: bytes.readUInt32LE(fileHeaderAt + 4),
    characteristics: bytes.readUInt16LE(fileHeaderAt + 18),
    magic,
    majorOperatingSystemVersion: bytes.readUInt16LE(o + 40),
    minorOperatingSystemVersion: bytes.readUInt16LE(o + 42),
    majorSubsystemVersion: bytes.readUInt16LE(o + 48),
    minorSubsystemVersion: bytes.readUInt16LE(o + 50),
    subsystem: bytes.readUInt16LE(o + 68),
    dllCharacteristics: bytes.readUInt16LE(o + 70),
  };
  const directoryCount = bytes.readUInt32LE(o + 108);
  const directories = [];
  for (let i = 0; i < directoryCount; i++)
    directories.push({ rva: bytes.readUInt32LE(o + 112 + 8 * i), size: bytes.readUInt32LE(o + 116 + 8 * i) });

  const sections = [];
  for (let i = 0; i < sectionCount; i++) {
    const at = o + optionalSize + 40 * i;
    sections.push({
      name: bytes.toString('latin1', at, at + 8).replace(/\0+$/, ''),
      virtualSize: bytes.readUInt32LE(at + 8),
      rva: bytes.readUInt32LE(at + 12),
      rawSize: bytes.readUInt32LE(at + 16),
      rawOffset: bytes.readUInt32LE(at + 20),
    });
  }

  const offsetOf = (rva) => {
    const section = sections.find((s) => rva >= s.rva && rva < s.rva + Math.max(s.virtualSize, s.rawSize));
    if (!section) throw new Error(`address 0x${rva.toString(16)} lies in no section`);
    return section.rawOffset + (rva - section.rva);
  };
  const cString = (rva) => {
    const at = offsetOf(rva);
    return bytes.toString('latin1', at, bytes.indexOf(0, at));
  };

  return { bytes, header, directories, sections, offsetOf, cString };
}

// The names of the DLLs the program imports, ordinary and delay-loaded.
export function importedDlls(pe) {
  const names = [];
  const table = pe.directories[directoryIndex.import];
  if (table && table.size > 0) {
    // Import descriptors of 20 bytes, ended by one of zeros; the name sits at 12.
    for (let at = pe.offsetOf(table.rva); ; at += 20) {
      const nameRva = pe.bytes.readUInt32LE(at + 12);
      if (nameRva === 0) break;
      names.push(pe.cString(nameRva));
    }
  }
  const delayed = pe.directories[directoryIndex.delayImport];
  if (delayed && delayed.size > 0) {
    // Delay-load descriptors of 32 bytes; the name sits at 4.
    for (let at = pe.offsetOf(delayed.rva); ; at += 32) {
      const nameRva = pe.bytes.readUInt32LE(at + 4);
      if (nameRva === 0) break;
      names.push(pe.cString(nameRva));
    }
  }
  return names;
}

// Every resource as { type, id, language, data }, in the order of the
// resource directory (sorted by the linker). Named types or ids come out as
// strings, numbered ones as numbers.
export function readResources(pe) {
  const table = pe.directories[directoryIndex.resource];
  if (!table || table.size === 0) return [];
  const base = pe.offsetOf(table.rva);
  const b = pe.bytes;

  const entriesAt = (directoryOffset) => {
    const named = b.readUInt16LE(base + directoryOffset + 12);
    const numbered = b.readUInt16LE(base + directoryOffset + 14);
    const entries = [];
    for (let i = 0; i < named + numbered; i++) {
      const at = base + directoryOffset + 16 + 8 * i;
      const nameField = b.readUInt32LE(at);
      const target = b.readUInt32LE(at + 4);
      let key = nameField & 0xffff;
      if (nameField & 0x80000000) {
        const nameAt = base + (nameField & 0x7fffffff);
        key = b.toString('utf16le', nameAt + 2, nameAt + 2 + 2 * b.readUInt16LE(nameAt));
      }
      entries.push({ key, isDirectory: (target & 0x80000000) !== 0, offset: target & 0x7fffffff });
    }
    return entries;
  };

  const resources = [];
  for (const type of entriesAt(0)) {
    if (!type.isDirectory) throw new Error('resource type entry is not a directory');
    for (const id of entriesAt(type.offset)) {
      if (!id.isDirectory) throw new Error('resource id entry is not a directory');
      for (const language of entriesAt(id.offset)) {
        if (language.isDirectory) throw new Error('resource language entry is a directory');
        const dataEntry = base + language.offset;
        const at = pe.offsetOf(b.readUInt32LE(dataEntry));
        const size = b.readUInt32LE(dataEntry + 4);
        resources.push({ type: type.key, id: id.key, language: language.key, data: b.subarray(at, at + size) });
      }
    }
  }
  return resources;
}

// The directory of an icon group resource (GRPICONDIR with 14-byte entries).
export function readIconGroup(data) {
  const count = data.readUInt16LE(4);
  if (data.length !== 6 + 14 * count) throw new Error(`icon group of ${data.length} bytes for ${count} entries`);
  const entries = [];
  for (let i = 0; i < count; i++) {
    const at = 6 + 14 * i;
    entries.push({
      width: data[at],
      height: data[at + 1],
      colourCount: data[at + 2],
      reserved: data[at + 3],
      planes: data.readUInt16LE(at + 4),
      bitCount: data.readUInt16LE(at + 6),
      size: data.readUInt32LE(at + 8),
      id: data.readUInt16LE(at + 12),
    });
  }
  return { reserved: data.readUInt16LE(0), type: data.readUInt16LE(2), count, entries };
}
