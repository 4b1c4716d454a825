// A small, strict XML reader for the application manifest: the declaration,
// elements with their attributes in document order, namespaces resolved, text
// and comments. No DTD, no processing instructions past the declaration, no
// CDATA: a manifest has none, and anything unexpected throws.

const entities = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

function decode(text) {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-z]+);/g, (whole, name) => {
    if (name.startsWith('#x')) return String.fromCodePoint(parseInt(name.slice(2), 16));
    if (name.startsWith('#')) return String.fromCodePoint(parseInt(name.slice(1), 10));
    if (!(name in entities)) throw new Error(`unknown entity ${whole}`);
    return entities[name];
  });
}

const nameChars = /[A-Za-z_][\w.:-]*/y;
const attribute = /\s+([A-Za-z_][\w.:-]*)\s*=\s*("[^"<]*"|'[^'<]*')/y;

// { declaration: { version, encoding, standalone }, root }, where every element
// is { name, localName, namespace, attributes: [{ name, value }], text, children }.
// xmlns declarations are taken out of the attributes and resolve the names.
export function parseXml(source) {
  let at = 0;
  const fail = (why) => {
    throw new Error(`XML: ${why} at offset ${at}`);
  };

  let declaration = null;
  const declarationMatch = /^<\?xml((?:\s+[a-z]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*\?>/.exec(source);
  if (declarationMatch) {
    declaration = {};
    for (const m of declarationMatch[1].matchAll(/([a-z]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g))
      declaration[m[1]] = m[2] ?? m[3];
    at = declarationMatch[0].length;
  }

  const skipMisc = () => {
    for (;;) {
      const space = /\s*/y;
      space.lastIndex = at;
      space.exec(source);
      at = space.lastIndex;
      if (!source.startsWith('<!--', at)) return;
      const end = source.indexOf('-->', at + 4);
      if (end < 0) fail('comment not closed');
      at = end + 3;
    }
  };

  const readName = () => {
    nameChars.lastIndex = at;
    const m = nameChars.exec(source);
    if (!m) fail('name expected');
    at = nameChars.lastIndex;
    return m[0];
  };

  const resolve = (qualified, scope, isAttribute) => {
    const colon = qualified.indexOf(':');
    const prefix = colon < 0 ? '' : qualified.slice(0, colon);
    const localName = colon < 0 ? qualified : qualified.slice(colon + 1);
    if (prefix === '' && isAttribute) return { localName, namespace: null };
    if (!(prefix in scope)) fail(`unbound prefix "${prefix}"`);
    return { localName, namespace: scope[prefix] || null };
  };

  const readElement = (outerScope) => {
    if (source[at] !== '<') fail('element expected');
    at++;
    const name = readName();
    const raw = [];
    for (;;) {
      attribute.lastIndex = at;
      const m = attribute.exec(source);
      if (!m) break;
      raw.push({ name: m[1], value: decode(m[2].slice(1, -1)) });
      at = attribute.lastIndex;
    }
    const scope = { ...outerScope };
    const attributes = [];
    for (const a of raw) {
      if (a.name === 'xmlns') scope[''] = a.value;
      else if (a.name.startsWith('xmlns:')) scope[a.name.slice(6)] = a.value;
      else attributes.push(a);
    }
    if (new Set(raw.map((a) => a.name)).size !== raw.length) fail(`repeated attribute on <${name}>`);
    const element = {
      name,
      ...resolve(name, scope, false),
      attributes: attributes.map((a) => ({ ...a, ...resolve(a.name, scope, true) })),
      text: '',
      children: [],
    };

    const space = /\s*/y;
    space.lastIndex = at;
    space.exec(source);
    at = space.lastIndex;
    if (source.startsWith('/>', at)) {
      at += 2;
      return element;
    }
    if (source[at] !== '>') fail(`malformed start tag <${name}>`);
    at++;

    for (;;) {
      const next = source.indexOf('<', at);
      if (next < 0) fail(`<${name}> not closed`);
      element.text += decode(source.slice(at, next));
      at = next;
      if (source.startsWith('<!--', at)) {
        const end = source.indexOf('-->', at + 4);
        if (end < 0) fail('comment not closed');
        at = end + 3;
      } else if (source.startsWith('</', at)) {
        at += 2;
        const closing = readName();
        if (closing !== name) fail(`</${closing}> closes <${name}>`);
        const tail = /\s*>/y;
        tail.lastIndex = at;
        if (!tail.exec(source)) fail(`malformed end tag </${closing}>`);
        at = tail.lastIndex;
        element.text = element.text.trim();
        return element;
      } else {
        element.children.push(readElement(scope));
      }
    }
  };

  skipMisc();
  const root = readElement({ '': '', xml: 'http://www.w3.org/XML/1998/namespace' });
  skipMisc();
  if (at !== source.length) fail('content after the root element');
  return { declaration, root };
}

// The elements in document order, each with its depth: [{ depth, element }].
export function elementsInOrder(root) {
  const out = [];
  const walk = (element, depth) => {
    out.push({ depth, element });
    for (const child of element.children) walk(child, depth + 1);
  };
  walk(root, 0);
  return out;
}
