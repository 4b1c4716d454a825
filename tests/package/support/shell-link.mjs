// A reader of Windows shortcut files (.lnk), after Microsoft's published
// Shell Link Binary File Format: the target's local path from the link
// information, and the strings that follow it.
import assert from 'node:assert/strict';

const flags = {
  hasTargetIdList: 0x1,
  hasLinkInfo: 0x2,
  hasName: 0x4,
  hasRelativePath: 0x8,
  hasWorkingDir: 0x10,
  hasArguments: 0x20,
  hasIconLocation: 0x40,
  isUnicode: 0x80,
};
const volumeIdAndLocalBasePath = 0x1;

const zeroEnded = (bytes, at, encoding) => {
  if (encoding === 'utf16le') {
    let end = at;
    while (bytes.readUInt16LE(end) !== 0) end += 2;
    return bytes.toString('utf16le', at, end);
  }
  return bytes.toString('latin1', at, bytes.indexOf(0, at));
};

// { target, name, relativePath, workingDir, arguments, iconLocation }; strings
// the link does not carry are undefined.
export function readShellLink(bytes) {
  assert.equal(bytes.readUInt32LE(0), 0x4c, 'not a shell link: header size');
  assert.equal(bytes.toString('hex', 4, 20), '0114020000000000c000000000000046', 'not a shell link: class id');
  const linkFlags = bytes.readUInt32LE(0x14);
  let at = 0x4c;
  if (linkFlags & flags.hasTargetIdList) at += 2 + bytes.readUInt16LE(at);

  const link = {};
  if (linkFlags & flags.hasLinkInfo) {
    const size = bytes.readUInt32LE(at);
    const headerSize = bytes.readUInt32LE(at + 4);
    if (bytes.readUInt32LE(at + 8) & volumeIdAndLocalBasePath) {
      link.target =
        headerSize >= 0x24
          ? zeroEnded(bytes, at + bytes.readUInt32LE(at + 0x1c), 'utf16le')
          : zeroEnded(bytes, at + bytes.readUInt32LE(at + 0x10), 'latin1');
    }
    at += size;
  }

  const unicode = linkFlags & flags.isUnicode;
  for (const field of ['name', 'relativePath', 'workingDir', 'arguments', 'iconLocation']) {
    if (!(linkFlags & flags[`has${field[0].toUpperCase()}${field.slice(1)}`])) continue;
    const count = bytes.readUInt16LE(at);
    const length = unicode ? count * 2 : count;
    // Some writers (Wine's) count a terminating zero in.
    link[field] = bytes.toString(unicode ? 'utf16le' : 'latin1', at + 2, at + 2 + length).replace(/\0+$/, '');
    at += 2 + length;
  }
  return link;
}
