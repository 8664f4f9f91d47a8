'use strict';
/*
 * A small XML reader for the tests of the scripts that write XML: it checks
 * well-formedness (one root, tags nested and closed, attributes quoted and
 * unique, only the five predefined entities and character references, no
 * bare "<" or "&", every prefix declared) and returns the element tree.
 */

const NAME = '[A-Za-z_][A-Za-z0-9_.-]*(?::[A-Za-z_][A-Za-z0-9_.-]*)?';
const ATTRIBUTE = new RegExp(`^\\s+(${NAME})\\s*=\\s*("([^"]*)"|'([^']*)')`);

function checkText(text, where) {
  if (/</.test(text)) throw new Error(`bare "<" in ${where}`);
  const bad = text.match(/&(?!(?:amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);)/);
  if (bad) throw new Error(`bare "&" in ${where}`);
}

function decode(text) {
  return text.replace(/&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);/g, (m, e) => {
    const named = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
    if (named[e]) return named[e];
    return String.fromCodePoint(e[1] === 'x' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10));
  });
}

function parseAttributes(source, where) {
  const attrs = {};
  let rest = source;
  while (rest.trim() !== '') {
    const m = rest.match(ATTRIBUTE);
    if (!m) throw new Error(`malformed attributes in ${where}: ${rest.trim()}`);
    if (Object.prototype.hasOwnProperty.call(attrs, m[1])) throw new Error(`attribute ${m[1]} twice in ${where}`);
    const value = m[3] !== undefined ? m[3] : m[4];
    checkText(value, `attribute ${m[1]} of ${where}`);
    attrs[m[1]] = decode(value);
    rest = rest.slice(m[0].length);
  }
  return attrs;
}

/* Checks the prefixes of an element and its attributes against the
   namespace declarations in scope. */
function checkPrefixes(node, scope) {
  const inner = new Set(scope);
  for (const name of Object.keys(node.attrs)) {
    if (name.startsWith('xmlns:')) inner.add(name.slice(6));
  }
  const prefixOf = (name) => (name.includes(':') ? name.split(':')[0] : null);
  for (const name of [node.name, ...Object.keys(node.attrs)]) {
    const prefix = prefixOf(name);
    if (prefix && prefix !== 'xmlns' && prefix !== 'xml' && !inner.has(prefix)) {
      throw new Error(`undeclared prefix ${prefix} on ${name}`);
    }
  }
  for (const child of node.children) checkPrefixes(child, inner);
}

/* Parses an XML text; throws on the first fault. Returns the root element
   {name, attrs, children, text}. */
function parseXml(source) {
  let rest = String(source).replace(/^<\?xml[^?]*\?>/, '');
  const stack = [];
  let root = null;
  while (rest.length) {
    const lt = rest.indexOf('<');
    const text = lt < 0 ? rest : rest.slice(0, lt);
    if (text.length) {
      if (!stack.length) {
        if (text.trim() !== '') throw new Error(`text outside the root element: ${text.trim()}`);
      } else {
        checkText(text, `the text of ${stack[stack.length - 1].name}`);
        stack[stack.length - 1].text += decode(text);
      }
    }
    if (lt < 0) break;
    rest = rest.slice(lt);
    const gt = rest.indexOf('>');
    if (gt < 0) throw new Error('unclosed tag at the end');
    const tag = rest.slice(1, gt);
    rest = rest.slice(gt + 1);
    if (tag.startsWith('/')) {
      const name = tag.slice(1).trim();
      const open = stack.pop();
      if (!open || open.name !== name) throw new Error(`end tag ${name} does not close ${open ? open.name : 'anything'}`);
      continue;
    }
    const selfClosing = tag.endsWith('/');
    const body = selfClosing ? tag.slice(0, -1) : tag;
    const m = body.match(new RegExp(`^(${NAME})`));
    if (!m) throw new Error(`malformed tag <${tag}>`);
    const node = { name: m[1], attrs: parseAttributes(body.slice(m[1].length), m[1]), children: [], text: '' };
    if (stack.length) stack[stack.length - 1].children.push(node);
    else if (root) throw new Error(`second root element ${node.name}`);
    else root = node;
    if (!selfClosing) stack.push(node);
  }
  if (stack.length) throw new Error(`element ${stack[stack.length - 1].name} is not closed`);
  if (!root) throw new Error('no root element');
  checkPrefixes(root, new Set());
  return root;
}

/* The elements at a path of element names below a node ("a/b/c"). */
function findAll(node, path) {
  let nodes = [node];
  for (const name of path.split('/')) {
    nodes = nodes.flatMap((n) => n.children.filter((c) => c.name === name));
  }
  return nodes;
}

module.exports = { parseXml, findAll };
