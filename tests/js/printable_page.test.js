'use strict';
/* The printable report page's start: where it reads its query (the address's
   search, or the start page's "#/report/printable/?..." route) and which
   database request it makes first; failures end as printReady errors. The
   layout itself is printed with the real renderer by the C++ tests. */
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { RESOURCE_ROOT } = require('./couchjs');

const SOURCE = fs.readFileSync(path.join(RESOURCE_ROOT, 'ui', 'printable.js'), 'utf8');

/* Runs the page's start with the address parts; fetch answers with reply. */
function start(location, reply) {
  const requests = [];
  const context = vm.createContext({
    window: {},
    location,
    document: { title: '' },
    fetch: (url) => {
      requests.push(url);
      return reply ? Promise.resolve(reply) : new Promise(() => {});
    },
  });
  vm.runInContext(SOURCE, context);
  context.window.velPrintable.start();
  return { requests, window: context.window };
}

test('the first request reads the job status from the query\'s database', () => {
  const couch = encodeURIComponent('http://127.0.0.1:5984/');
  const cases = [
    ['search', { search: `?app=velmora-report&db=job_1%2Bx&page=0&couch=${couch}`, hash: '' },
      'http://127.0.0.1:5984/job_1%2Bx/status'],
    ['start page route', { search: '', hash: `#/report/printable/?db=job%20a&page=1&couch=${couch}` },
      'http://127.0.0.1:5984/job%20a/status'],
    ['plus as blank', { search: `?db=job+a&couch=${couch}`, hash: '' }, 'http://127.0.0.1:5984/job%20a/status'],
  ];
  for (const [name, location, expected] of cases) {
    const run = start(location);
    assert.deepEqual(run.requests, [expected], name);
    assert.equal(run.window.printReady, undefined, name);
  }
});

test('failures become the renderer\'s error text', async () => {
  const noJob = start({ search: '?page=0', hash: '' });
  assert.deepEqual(noJob.requests, []);
  assert.deepEqual({ ...noJob.window.printReady }, { error: 'The report page was opened without its job' });

  const refused = start({ search: '?db=job_1&couch=http%3A%2F%2Fh%3A1%2F', hash: '' }, { ok: false, status: 401 });
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual({ ...refused.window.printReady }, { error: 'HTTP 401 for http://h:1/job_1/status' });
});
