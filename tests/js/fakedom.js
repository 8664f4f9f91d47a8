'use strict';
/* A document small enough for the page modules that build content: elements
   with children, text, classes, attributes and styles, and a search by tag
   and class. Enough to load resources/ui scripts in a vm context and read
   back what they built as text. */
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const UI = path.join(__dirname, '..', '..', 'resources', 'ui');

class Node {
  constructor(tag) {
    this.tagName = tag;
    this.childNodes = [];
    this.parentNode = null;
    this.attributes = {};
    this.style = {};
    this.listeners = {};
    this.ownText = '';
    const node = this;
    this.classList = {
      add: (...names) => names.forEach((n) => { if (!node.classNames().includes(n)) node.className = `${node.className} ${n}`.trim(); }),
      remove: (...names) => { node.className = node.classNames().filter((n) => !names.includes(n)).join(' '); },
      contains: (name) => node.classNames().includes(name),
      toggle: (name, on) => {
        const want = on === undefined ? !node.classNames().includes(name) : on;
        if (want) node.classList.add(name); else node.classList.remove(name);
        return want;
      },
    };
  }

  get className() { return this.attributes.class || ''; }
  set className(value) { this.attributes.class = String(value); }
  classNames() { return this.className.split(/\s+/).filter((c) => c); }
  get firstChild() { return this.childNodes[0] || null; }

  get textContent() {
    return this.tagName === '#text' ? this.ownText : this.childNodes.map((c) => c.textContent).join('');
  }
  set textContent(value) {
    if (this.tagName === '#text') { this.ownText = String(value); return; }
    this.childNodes = [];
    if (String(value) !== '') this.appendChild(new Node('#text')).ownText = String(value);
  }

  appendChild(child) {
    if (child.parentNode) child.parentNode.removeChild(child);
    child.parentNode = this;
    this.childNodes.push(child);
    return child;
  }
  insertBefore(child, before) {
    const at = this.childNodes.indexOf(before);
    this.appendChild(child);
    if (at >= 0) this.childNodes.splice(at, 0, this.childNodes.pop());
    return child;
  }
  removeChild(child) {
    this.childNodes = this.childNodes.filter((c) => c !== child);
    child.parentNode = null;
    return child;
  }
  setAttribute(name, value) { this.attributes[name] = String(value); }
  getAttribute(name) { return name in this.attributes ? this.attributes[name] : null; }
  addEventListener(name, fn) { (this.listeners[name] = this.listeners[name] || []).push(fn); }
  focus() {}
  scrollIntoView() {}

  /* Descendants matching "tag", ".class", "tag.class" or "tag.a.b". */
  all(selector) {
    const [tag, ...classes] = selector.split('.');
    const found = [];
    const walk = (node) => node.childNodes.forEach((c) => {
      if ((tag === '' || c.tagName === tag) && classes.every((k) => c.classNames().includes(k))) found.push(c);
      walk(c);
    });
    walk(this);
    return found;
  }
  one(selector) { return this.all(selector)[0] || null; }
}

/* The rows of a table below root as lists of cell texts. */
function rows(root, selector) {
  return root.all(selector).map((tr) => tr.childNodes.filter((c) => c.tagName === 'td' || c.tagName === 'th')
    .map((c) => c.textContent));
}

/* A window with the document and the given page scripts loaded; vel.t
   answers the English text; host answers through natives[name](...args);
   setup(vel) runs before the scripts. */
function load(files, natives = {}, setup = () => {}) {
  const document = {
    createElement: (tag) => new Node(tag),
    createElementNS: (ns, tag) => new Node(tag),
    createTextNode: (text) => { const n = new Node('#text'); n.ownText = String(text); return n; },
    getElementById: () => null,
  };
  const window = { host: {} };
  Object.keys(natives).forEach((name) => { window.host[name] = natives[name]; });
  const context = vm.createContext({ window, document, Node, console, isFinite, Math, JSON });
  window.vel = { t: (text) => text };
  setup(window.vel);
  for (const file of files) vm.runInContext(fs.readFileSync(path.join(UI, file), 'utf8'), context, { filename: file });
  return window;
}

module.exports = { load, rows, Node };
