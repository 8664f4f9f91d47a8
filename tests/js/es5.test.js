'use strict';
/*
 * Every script under resources/ runs in the database server's JavaScript
 * engine, which is ES5: each must be one function expression that parses as
 * strict ES5, holds block comments only (the text travels inside a JSON
 * string) and calls parseInt with an explicit radix.
 */
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { REPO_ROOT, RESOURCE_ROOT, listFiles } = require('./couchjs');

const acorn = require(require.resolve('acorn', {
  paths: [path.join(REPO_ROOT, 'tools', 'jscheck')],
}));

/* Parses a script as the server compiles it and returns its problems, each
   naming the line. */
function es5Problems(source) {
  const problems = [];
  if (!/^function\b/.test(source)) {
    problems.push('line 1: the text must start with "function" (the server compiles "return " + text)');
  }
  const comments = [];
  let ast;
  try {
    /* The prefix stays on line 1, so reported lines are the file's lines. */
    ast = acorn.parse(`"use strict"; (${source.replace(/;\s*$/, '')}\n)`, {
      ecmaVersion: 5, sourceType: 'script', locations: true, onComment: comments,
    });
  } catch (e) {
    problems.push(`line ${e.loc ? e.loc.line : '?'}: ${e.message}`);
    return problems;
  }
  for (const c of comments) {
    if (c.type === 'Line') problems.push(`line ${c.loc.start.line}: line comment; use a block comment`);
  }
  /* ES5 allows function declarations only directly in a function body or at
     the top level; acorn lets them through in blocks. */
  const functionBodies = new WeakSet([ast]);
  const visit = (node, parent) => {
    if (!node || typeof node !== 'object') return;
    if (Array.isArray(node)) { node.forEach((n) => visit(n, parent)); return; }
    if (node.type === 'CallExpression' && node.callee.type === 'Identifier' &&
        node.callee.name === 'parseInt' && node.arguments.length !== 2) {
      problems.push(`line ${node.loc.start.line}: parseInt without radix`);
    }
    if (node.type === 'FunctionDeclaration' && !functionBodies.has(parent)) {
      problems.push(`line ${node.loc.start.line}: function declaration inside a block`);
    }
    if (/^Function/.test(node.type)) functionBodies.add(node.body);
    for (const key of Object.keys(node)) {
      if (key !== 'loc') visit(node[key], node);
    }
  };
  visit(ast, null);
  return problems;
}

test('the ES5 check itself rejects what the server cannot run', async (t) => {
  const cases = [
    ['let', 'function (doc) {\n  let x = 1;\n}', /line 2/],
    ['const', 'function (doc) {\n  const x = 1;\n}', /line 2/],
    ['arrow', 'function (doc) {\n\n  var f = (x) => x;\n}', /line 3/],
    ['template literal', 'function (doc) {\n  var s = `a`;\n}', /line 2/],
    ['class', 'function (doc) {\n  class A {}\n}', /line 2/],
    ['line comment', 'function (doc) {\n  // note\n}', /line 2: line comment/],
    ['parseInt without radix', 'function (doc) {\n  var n = parseInt("08");\n}', /line 2: parseInt/],
    ['leading comment', '/* x */\nfunction (doc) {}', /start with "function"/],
    ['two statements', 'function (doc) {}\nvar x = 1;', /line 2/],
    ['octal literal (strict)', 'function (doc) {\n  var n = 010;\n}', /line 2/],
    ['function in a block (strict ES5)', 'function (doc) {\n  if (doc) {\n    function f() {}\n  }\n}', /line 3/],
  ];
  for (const [name, source, expected] of cases) {
    await t.test(name, () => {
      const problems = es5Problems(source);
      assert.ok(problems.some((p) => expected.test(p)), `${name}: ${JSON.stringify(problems)}`);
    });
  }
  await t.test('a clean script passes', () => {
    assert.deepEqual(es5Problems('function (doc) {\n  /* ok */\n  emit(parseInt(doc.n, 10), null);\n}\n'), []);
  });
});

// The user-interface pages under resources/ui/ run in the browser, not in
// the database server, and are written in ES2017.
test('every script under resources/ is ES5', () => {
  const pages = path.join(RESOURCE_ROOT, 'ui') + path.sep;
  const scripts = listFiles(RESOURCE_ROOT).filter((f) => f.endsWith('.js') && !f.startsWith(pages));
  assert.ok(scripts.length > 0, 'no scripts found under resources/');
  const failures = [];
  for (const file of scripts) {
    for (const problem of es5Problems(fs.readFileSync(file, 'utf8'))) {
      failures.push(`${path.relative(REPO_ROOT, file)}:${problem.replace(/^line /, '')}`);
    }
  }
  assert.deepEqual(failures, []);
});
