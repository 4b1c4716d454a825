// What tovmere.exe must be: its header, its imports and every resource, each
// as a check that throws an AssertionError naming what is wrong. The checks
// read the file with the small readers in support/, so they run on any build
// machine without Windows tools.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { importedDlls, readIconGroup, readPe, readResources } from './support/pe.mjs';
import { readFixedFileInfo, readVersionInfo } from './support/version.mjs';
import { elementsInOrder, parseXml } from './support/xml.mjs';
import { readChunks, readHeader } from '../tools/support/png.mjs';

const RT_ICON = 3;
const RT_GROUP_ICON = 14;
const RT_VERSION = 16;
const RT_MANIFEST = 24;
const neutral = 0;
const usEnglish = 0x0409;

export const iconSizes = [256, 64, 48, 32, 16]; // icon ids 1 to 5

export function load(bytes) {
  const pe = readPe(bytes);
  return { pe, resources: readResources(pe) };
}

function resource(exe, type, id) {
  const found = exe.resources.filter((r) => r.type === type && r.id === id);
  assert.equal(found.length, 1, `expected one resource of type ${type} with id ${id}, found ${found.length}`);
  return found[0];
}

// DLLs every Windows 10 and 11 machine has; anything else (a MinGW runtime
// DLL, the WebView2 loader) would have to lie beside the program.
const systemDlls = new Set([
  'kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll', 'ole32.dll', 'oleaut32.dll',
  'shell32.dll', 'shlwapi.dll', 'comctl32.dll', 'version.dll', 'msvcrt.dll', 'ucrtbase.dll',
  'bcrypt.dll', 'ntdll.dll',
]);
const isSystemDll = (name) => systemDlls.has(name.toLowerCase()) || /^api-ms-win-[a-z0-9-]+\.dll$/i.test(name);

const manifestElements = [
  // [depth, namespace, element, attributes in order, text]
  [0, 'urn:schemas-microsoft-com:asm.v1', 'assembly', [['manifestVersion', '1.0']], ''],
  [1, 'urn:schemas-microsoft-com:asm.v1', 'assemblyIdentity',
    [['type', 'win32'], ['name', 'tovmere'], ['version', '0.1.0.0'], ['processorArchitecture', '*']], ''],
  [1, 'urn:schemas-microsoft-com:asm.v1', 'description', [], 'tovmere sound machine'],
  [1, 'urn:schemas-microsoft-com:compatibility.v1', 'compatibility', [], ''],
  [2, 'urn:schemas-microsoft-com:compatibility.v1', 'application', [], ''],
  [3, 'urn:schemas-microsoft-com:compatibility.v1', 'supportedOS', [['Id', '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}']], ''],
  [1, 'urn:schemas-microsoft-com:asm.v3', 'application', [], ''],
  [2, 'urn:schemas-microsoft-com:asm.v3', 'windowsSettings', [], ''],
  [3, 'http://schemas.microsoft.com/SMI/2005/WindowsSettings', 'dpiAware', [], 'true'],
  [3, 'http://schemas.microsoft.com/SMI/2016/WindowsSettings', 'dpiAwareness', [], 'permonitorv2,system'],
  [1, 'urn:schemas-microsoft-com:asm.v3', 'trustInfo', [], ''],
  [2, 'urn:schemas-microsoft-com:asm.v3', 'security', [], ''],
  [3, 'urn:schemas-microsoft-com:asm.v3', 'requestedPrivileges', [], ''],
  [4, 'urn:schemas-microsoft-com:asm.v3', 'requestedExecutionLevel', [['level', 'asInvoker'], ['uiAccess', 'false']], ''],
  [1, 'urn:schemas-microsoft-com:asm.v1', 'dependency', [], ''],
  [2, 'urn:schemas-microsoft-com:asm.v1', 'dependentAssembly', [], ''],
  [3, 'urn:schemas-microsoft-com:asm.v1', 'assemblyIdentity',
    [['type', 'win32'], ['name', 'Microsoft.Windows.Common-Controls'], ['version', '6.0.0.0'],
      ['processorArchitecture', '*'], ['publicKeyToken', '6595b64144ccf1df'], ['language', '*']], ''],
];

export const checks = {
  'header: x86-64 GUI program for Windows 10, large-address aware, ASLR/NX/TS aware, time stamp 0'(exe) {
    const h = exe.pe.header;
    assert.equal(h.machine, 0x8664, 'machine is not x86-64');
    assert.equal(h.magic, 0x20b, 'not a PE32+ image');
    assert.equal(h.subsystem, 2, 'subsystem is not the Windows GUI (a console window would open)');
    assert.deepEqual([h.majorOperatingSystemVersion, h.minorOperatingSystemVersion], [10, 0], 'OS version');
    assert.deepEqual([h.majorSubsystemVersion, h.minorSubsystemVersion], [10, 0], 'subsystem version');
    assert.equal(h.characteristics & 0x0002, 0x0002, 'not marked executable');
    assert.equal(h.characteristics & 0x0020, 0x0020, 'not large-address aware');
    assert.equal(h.characteristics & 0x2000, 0, 'marked as a DLL');
    assert.equal(h.dllCharacteristics.toString(16), '8160', 'DllCharacteristics');
    assert.equal(h.timeDateStamp, 0, 'the header carries a time stamp');
  },

  'imports: system DLLs only (fully static)'(exe) {
    const dlls = importedDlls(exe.pe);
    assert.ok(dlls.length > 0, 'no imports read at all');
    const foreign = dlls.filter((name) => !isSystemDll(name));
    assert.deepEqual(foreign, [], `imports DLLs a user's machine lacks; all imports: ${dlls.join(', ')}`);
  },

  'resource directory: exactly the icons, the icon group, the version block and the manifest'(exe) {
    const listed = exe.resources.map((r) => [r.type, r.id, r.language]);
    assert.deepEqual(listed, [
      ...iconSizes.map((_, i) => [RT_ICON, i + 1, neutral]),
      [RT_GROUP_ICON, 1, neutral],
      [RT_VERSION, 1, usEnglish],
      [RT_MANIFEST, 1, usEnglish],
    ]);
  },

  'icon group 1: five 32-bit entries, 0x0 for 256, byte counts of the images, ids 1 to 5'(exe) {
    const group = readIconGroup(resource(exe, RT_GROUP_ICON, 1).data);
    assert.deepEqual([group.reserved, group.type, group.count], [0, 1, 5], 'group header');
    group.entries.forEach((entry, i) => {
      const side = iconSizes[i] === 256 ? 0 : iconSizes[i];
      const image = resource(exe, RT_ICON, i + 1).data;
      assert.deepEqual(entry, {
        width: side, height: side, colourCount: 0, reserved: 0, planes: 1, bitCount: 32,
        size: image.length, id: i + 1,
      }, `group entry ${i + 1} (${iconSizes[i]} px)`);
    });
  },

  'icons 1 to 5: PNGs of 256, 64, 48, 32 and 16 px with only IHDR, IDAT and IEND'(exe) {
    iconSizes.forEach((size, i) => {
      const chunks = readChunks(resource(exe, RT_ICON, i + 1).data);
      assert.deepEqual(chunks.map((c) => c.type), ['IHDR', 'IDAT', 'IEND'], `icon ${i + 1} chunks`);
      assert.ok(chunks.every((c) => c.crcMatches), `icon ${i + 1} has a chunk with a wrong check sum`);
      const h = readHeader(chunks);
      assert.deepEqual([h.width, h.height, h.bitDepth, h.colourType, h.interlace], [size, size, 8, 6, 0], `icon ${i + 1} header`);
    });
  },

  'version block: fixed part, the string table in order, translation 0x0409/0x04B0'(exe) {
    const root = readVersionInfo(resource(exe, RT_VERSION, 1).data);
    assert.equal(root.key, 'VS_VERSION_INFO');
    assert.deepEqual(readFixedFileInfo(root.value), {
      signature: 0xfeef04bd,
      structureVersion: 0x00010000,
      fileVersion: '0.1.0.0',
      productVersion: '0.1.0.0',
      flagsMask: 0x3f,
      flags: 0,
      operatingSystem: 0x00040004,
      fileType: 1,
      fileSubtype: 0,
      fileDate: [0, 0],
    });
    assert.deepEqual(root.children.map((c) => c.key), ['StringFileInfo', 'VarFileInfo']);

    const [stringFileInfo, varFileInfo] = root.children;
    assert.deepEqual(stringFileInfo.children.map((c) => c.key), ['040904b0'], 'string tables');
    const strings = stringFileInfo.children[0].children.map((entry) => {
      assert.equal(entry.type, 1, `${entry.key} is not a text value`);
      const text = entry.value.toString('utf16le');
      assert.ok(text.endsWith('\0') && !text.slice(0, -1).includes('\0'), `${entry.key} is not one NUL-ended text`);
      return [entry.key, text.slice(0, -1)];
    });
    const copyright = strings.find(([key]) => key === 'LegalCopyright')?.[1] ?? '';
    assert.match(copyright, /^Copyright .*\b20\d\d\b.*Tovmere$/, 'LegalCopyright is a copyright line with the year');
    assert.deepEqual(strings, [
      ['CompanyName', 'Tovmere'],
      ['FileDescription', 'tovmere sound machine'],
      ['FileVersion', '0.1.0'],
      ['LegalCopyright', copyright],
      ['OriginalFilename', 'tovmere.exe'],
      ['ProductName', 'tovmere'],
      ['ProductVersion', '0.1.0'],
    ]);

    assert.deepEqual(varFileInfo.children.map((c) => c.key), ['Translation']);
    const translation = varFileInfo.children[0].value;
    assert.deepEqual([translation.length, translation.readUInt16LE(0), translation.readUInt16LE(2)], [4, 0x0409, 0x04b0], 'Translation');
  },

  'manifest: UTF-8 XML with the declaration and its seven elements in order'(exe) {
    const data = resource(exe, RT_MANIFEST, 1).data;
    assert.notDeepEqual([...data.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'the manifest starts with a byte order mark');
    const text = new TextDecoder('utf-8', { fatal: true }).decode(data);
    const { declaration, root } = parseXml(text);
    assert.deepEqual(declaration, { version: '1.0', encoding: 'UTF-8', standalone: 'yes' }, 'XML declaration');
    const found = elementsInOrder(root).map(({ depth, element }) => [
      depth, element.namespace, element.localName,
      element.attributes.map((a) => [a.name, a.value]), element.text,
    ]);
    assert.deepEqual(found, manifestElements);
  },
};

// The program carries the committed artwork and manifest, not stale copies.
export function checkCarriesCommittedFiles(exe, resourcesFolder) {
  iconSizes.forEach((size, i) => {
    const committed = readFileSync(join(resourcesFolder, `icon-${size}.png`));
    assert.ok(resource(exe, RT_ICON, i + 1).data.equals(committed), `icon ${i + 1} is not host/resources/icon-${size}.png`);
  });
  const manifest = readFileSync(join(resourcesFolder, 'tovmere.manifest'));
  assert.ok(resource(exe, RT_MANIFEST, 1).data.equals(manifest), 'the manifest is not host/resources/tovmere.manifest');
}
