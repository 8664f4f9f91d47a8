'use strict';
/*
 * A small stand-in for the CouchDB JavaScript query server, used to run the
 * design-document scripts under resources/ in Node.
 *
 * Scripts are compiled the way the servers we talk to compile them: the source
 * text must evaluate to one function, it runs in a sandbox of its own with the
 * query-server globals (emit, log, sum, isArray, toJSON, getRow, send, start,
 * provides, registerType, require), and in strict mode (the development server
 * runs every script strictly, so a script that only works sloppily is a fault).
 * Documents reach a map function deep-frozen, as CouchDB seals them. Emitted keys
 * and values, update results and responses travel as JSON, so NaN turns into
 * null exactly as it does on the wire.
 */
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const REPO_ROOT = path.resolve(__dirname, '..', '..');
const RESOURCE_ROOT = path.join(REPO_ROOT, 'resources');

/* ---------- resources ---------- */

let resourceIndex = null;

function listFiles(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...listFiles(full));
    else out.push(full);
  }
  return out;
}

/* Finds a resource by its id the way the program does: lower-case file name up
   to the first dot. */
function resourcePath(id) {
  if (!resourceIndex) {
    resourceIndex = new Map();
    for (const file of listFiles(RESOURCE_ROOT)) {
      const stem = path.basename(file).split('.')[0].toLowerCase();
      resourceIndex.set(stem, file);
    }
  }
  const file = resourceIndex.get(String(id).toLowerCase());
  if (!file) throw new Error(`resource not found: ${id}`);
  return file;
}

function loadResource(id) {
  return fs.readFileSync(resourcePath(id), 'utf8');
}

/* ---------- JSON and collation ---------- */

function roundTrip(value) {
  if (value === undefined) return undefined;
  return JSON.parse(JSON.stringify(value));
}

function deepFreeze(value) {
  if (value && typeof value === 'object') {
    Object.freeze(value);
    for (const key of Object.keys(value)) deepFreeze(value[key]);
  }
  return value;
}

const stringCollator = new Intl.Collator('en', { caseFirst: 'lower' });

function typeRank(v) {
  if (v === null || v === undefined) return 0;
  if (v === false) return 1;
  if (v === true) return 2;
  if (typeof v === 'number') return 3;
  if (typeof v === 'string') return 4;
  if (Array.isArray(v)) return 5;
  return 6;
}

/* CouchDB view collation: null < false < true < numbers < strings < arrays <
   objects; strings by Unicode collation, arrays and objects member by member. */
function collate(a, b) {
  const ra = typeRank(a);
  const rb = typeRank(b);
  if (ra !== rb) return ra - rb;
  switch (ra) {
    case 3: return a === b ? 0 : (a < b ? -1 : 1);
    case 4: {
      const c = stringCollator.compare(a, b);
      if (c !== 0) return c;
      return a === b ? 0 : (a < b ? -1 : 1);
    }
    case 5: {
      for (let i = 0; i < Math.min(a.length, b.length); i++) {
        const c = collate(a[i], b[i]);
        if (c !== 0) return c;
      }
      return a.length - b.length;
    }
    case 6: {
      const ka = Object.keys(a);
      const kb = Object.keys(b);
      for (let i = 0; i < Math.min(ka.length, kb.length); i++) {
        let c = collate(ka[i], kb[i]);
        if (c !== 0) return c;
        c = collate(a[ka[i]], b[kb[i]]);
        if (c !== 0) return c;
      }
      return ka.length - kb.length;
    }
    default: return 0;
  }
}

/* ---------- built-in reduce functions ---------- */

class BuiltinReduceError extends Error {}

function requireNumbers(name, values) {
  for (const v of values) {
    const ok = typeof v === 'number' ||
      (Array.isArray(v) && v.every((x) => typeof x === 'number'));
    if (!ok) {
      throw new BuiltinReduceError(
        `builtin ${name} function requires map values to be numbers or lists of numbers, got ${JSON.stringify(v)}`);
    }
  }
}

function builtinSum(values) {
  requireNumbers('_sum', values);
  let result = 0;
  for (const v of values) {
    if (typeof v === 'number') {
      if (typeof result === 'number') result += v;
      else result[0] += v;
    } else {
      if (typeof result === 'number') result = [result];
      v.forEach((x, i) => {
        if (i < result.length) result[i] += x;
        else result.push(x);
      });
    }
  }
  return result;
}

function statsOf(numbers) {
  return {
    sum: numbers.reduce((s, x) => s + x, 0),
    count: numbers.length,
    min: Math.min(...numbers),
    max: Math.max(...numbers),
    sumsqr: numbers.reduce((s, x) => s + x * x, 0),
  };
}

function builtinStats(values) {
  requireNumbers('_stats', values);
  if (values.every((v) => typeof v === 'number')) return statsOf(values);
  if (values.every((v) => Array.isArray(v))) {
    const width = Math.max(...values.map((v) => v.length));
    const out = [];
    for (let i = 0; i < width; i++) {
      out.push(statsOf(values.filter((v) => i < v.length).map((v) => v[i])));
    }
    return out;
  }
  throw new BuiltinReduceError('builtin _stats function requires map values of one kind');
}

const BUILTIN_REDUCE = {
  _sum: builtinSum,
  _count: (values) => values.length,
  _stats: builtinStats,
};

/* ---------- sandbox ---------- */

function createSandbox(ddoc) {
  const state = { emitted: [], chunks: [], startResp: null, rows: [], rowIndex: 0,
    providers: [], logs: [], inList: false };
  const context = vm.createContext({});
  const ctxJSON = vm.runInContext('JSON', context);
  const inContext = (value) => (value === undefined ? undefined
    : ctxJSON.parse(JSON.stringify(value)));
  const moduleCache = new Map();

  function requireFrom(base, modulePath) {
    /* CommonJS modules stored in the design document, addressed by a path
       relative to the document root ("lib/colorbar") or to the requiring
       module ("./x", "../x"). */
    const parts = modulePath.startsWith('.') ? base.concat(modulePath.split('/'))
      : modulePath.split('/');
    const resolved = [];
    for (const part of parts) {
      if (part === '..') resolved.pop();
      else if (part !== '.' && part !== '') resolved.push(part);
    }
    const key = resolved.join('/');
    if (moduleCache.has(key)) return moduleCache.get(key).exports;
    let source = ddoc;
    for (const part of resolved) source = source == null ? undefined : source[part];
    if (typeof source !== 'string') throw new Error(`require: module not found: ${modulePath}`);
    const module = vm.runInContext('({ exports: {} })', context);
    moduleCache.set(key, module);
    const wrapper = vm.runInContext(
      `(function (module, exports, require) {"use strict";\n${source}\n})`, context,
      { filename: key });
    const dir = resolved.slice(0, -1);
    wrapper(module, module.exports, (p) => requireFrom(dir, p));
    return module.exports;
  }

  Object.assign(context, {
    emit: (key, value) => { state.emitted.push([roundTrip(key) ?? null, roundTrip(value) ?? null]); },
    log: (message) => { state.logs.push(typeof message === 'string' ? message : JSON.stringify(message)); },
    sum: (values) => values.reduce((s, x) => s + x, 0),
    isArray: (v) => Array.isArray(v),
    toJSON: (v) => JSON.stringify(v),
    send: (chunk) => { state.chunks.push(String(chunk)); },
    start: (resp) => { state.startResp = roundTrip(resp); },
    getRow: () => {
      /* Only a list function has a row stream: elsewhere the production
         server fails the request. */
      if (!state.inList) throw new Error('getRow is only available in list functions');
      return state.rowIndex < state.rows.length ? inContext(state.rows[state.rowIndex++]) : null;
    },
    registerType: () => {},
    provides: (type, fn) => { state.providers.push({ type, fn }); },
    require: (p) => requireFrom([], p),
  });
  return { context, state, inContext };
}

/* Compiles a script text into a function of a fresh sandbox, as the server
   does: "return " + source, strictly. A source that is not one function
   expression starting on its first line fails here. */
function compile(source, ddoc = {}) {
  const sandbox = createSandbox(ddoc);
  const text = String(source).replace(/;\s*$/, '');
  let fn;
  try {
    fn = vm.runInContext(`(function () {"use strict"; return ${text}\n})()`, sandbox.context);
  } catch (e) {
    throw new Error(`compilation_error: ${e.message}`);
  }
  if (typeof fn !== 'function') {
    throw new Error('compilation_error: Expression does not eval to a function.');
  }
  return { fn, ...sandbox };
}

/* A script argument is either a resource id or the script text itself. */
function scriptOf(script) {
  return /^[A-Za-z0-9_]+$/.test(script) ? loadResource(script) : script;
}

/* ---------- views ---------- */

/* Runs a map function over the documents: the sorted rows {id, key, value}. */
function runMap(mapScript, docs) {
  const { fn, state, inContext } = compile(scriptOf(mapScript));
  const rows = [];
  for (const doc of docs) {
    state.emitted = [];
    fn(deepFreeze(inContext(doc)));
    for (const [key, value] of state.emitted) rows.push({ id: doc._id, key, value });
  }
  rows.sort((a, b) => collate(a.key, b.key) || collate(a.id, b.id));
  return rows;
}

function groupKey(key, options) {
  if (options.group_level !== undefined && Array.isArray(key)) {
    return key.slice(0, options.group_level);
  }
  return key;
}

function inRange(key, options) {
  const desc = !!options.descending;
  const inclusiveEnd = options.inclusive_end !== false;
  if (options.startkey !== undefined) {
    const c = collate(key, options.startkey);
    if (desc ? c > 0 : c < 0) return false;
  }
  if (options.endkey !== undefined) {
    const c = collate(key, options.endkey);
    if (desc ? c < 0 : c > 0) return false;
    if (c === 0 && !inclusiveEnd) return false;
  }
  return true;
}

/* Queries a view as the HTTP API does. view = {map, reduce} (script texts,
   resource ids or a built-in reduce name). Options: reduce, group,
   group_level, key, keys, startkey, endkey, inclusive_end, descending,
   include_docs. Returns {rows}. */
function queryView(view, docs, options = {}) {
  let rows = runMap(view.map, docs);
  if (options.descending) rows.reverse();
  if (options.key !== undefined) rows = rows.filter((r) => collate(r.key, options.key) === 0);
  if (options.keys !== undefined) {
    rows = options.keys.flatMap((k) => rows.filter((r) => collate(r.key, k) === 0));
  } else {
    rows = rows.filter((r) => inRange(r.key, options));
  }
  const reduce = view.reduce && options.reduce !== false;
  if (!reduce) {
    if (options.include_docs) {
      const byId = new Map(docs.map((d) => [d._id, d]));
      rows = rows.map((r) => ({ ...r, doc: roundTrip(byId.get(r.id)) ?? null }));
    }
    return { rows };
  }
  const reduceFn = reducer(view.reduce);
  const grouped = options.group || options.group_level !== undefined;
  if (!grouped) {
    return { rows: rows.length ? [{ key: null, value: reduceFn(rows) }] : [] };
  }
  const groups = [];
  for (const row of rows) {
    const key = options.group_level !== undefined ? groupKey(row.key, options) : row.key;
    const last = groups[groups.length - 1];
    if (last && collate(last.key, key) === 0) last.rows.push(row);
    else groups.push({ key, rows: [row] });
  }
  return { rows: groups.map((g) => ({ key: g.key, value: reduceFn(g.rows) })) };
}

function reducer(reduce) {
  if (BUILTIN_REDUCE[reduce]) return (rows) => BUILTIN_REDUCE[reduce](rows.map((r) => r.value));
  return (rows) => runReduce(reduce, rows.map((r) => [r.key, r.id]), rows.map((r) => r.value), false);
}

class ReduceOverflowError extends Error {}

/* Runs a JavaScript reduce function once, as the production server does:
   keys is [[key, id], ...] (null when rereduce), values the map values or,
   when rereduce, earlier results. The production server's reduce limit
   applies: a result of more than 4,096 characters that is also more than
   half the size of its input fails the query. */
function runReduce(reduce, keys, values, rereduce = false) {
  const { fn, inContext } = compile(scriptOf(reduce));
  const result = roundTrip(fn(rereduce ? null : inContext(keys), inContext(values), rereduce));
  const outputLength = JSON.stringify(result === undefined ? null : result).length;
  const inputLength = JSON.stringify(values).length;
  if (outputLength > 4096 && outputLength * 2 > inputLength) {
    throw new ReduceOverflowError(`reduce_overflow_error: Reduce output must shrink more rapidly: ` +
      `Current output: ${outputLength} characters`);
  }
  return result;
}

/* ---------- update handlers, shows, lists, validation ---------- */

function makeRequest(req = {}) {
  return {
    info: { db_name: 'job' },
    id: null,
    uuid: '00000000000000000000000000000001',
    method: 'POST',
    requested_path: [],
    path: [],
    raw_path: '',
    query: {},
    headers: { Accept: '*/*' },
    body: '',
    peer: '127.0.0.1',
    form: {},
    cookie: {},
    userCtx: { db: 'job', name: 'velmora', roles: ['_admin'] },
    secObj: {},
    ...req,
  };
}

function parseMaybe(text) {
  try { return JSON.parse(text); } catch (e) { return undefined; }
}

/* Normalises a response as CouchDB does: a string is the body. */
function responseOf(resp) {
  if (resp === undefined || resp === null) return { code: 200, headers: {}, body: '' };
  if (typeof resp === 'string') return { code: 200, headers: {}, body: resp };
  const out = { code: resp.code || 200, headers: resp.headers || {}, body: '' };
  if (resp.json !== undefined) out.body = JSON.stringify(resp.json);
  else if (resp.base64 !== undefined) out.body = Buffer.from(resp.base64, 'base64').toString('latin1');
  else if (resp.body !== undefined) out.body = String(resp.body);
  return out;
}

/* Runs an update handler: {doc (to be saved, or null), response {code,
   headers, body}, json (the parsed body when it is JSON)}. A handler that
   throws fails the request: the error propagates. */
function runUpdate(script, doc, req = {}, ddoc = {}) {
  const { fn, inContext } = compile(scriptOf(script), ddoc);
  const request = makeRequest({ id: doc ? doc._id : null, ...req });
  const result = fn(doc ? inContext(doc) : null, inContext(request));
  if (!Array.isArray(result) || result.length !== 2) {
    throw new Error('update handler must return [doc, response]');
  }
  const response = responseOf(roundTrip(result[1]));
  return { doc: roundTrip(result[0]) ?? null, response, json: parseMaybe(response.body) };
}

function pickProvider(state, request) {
  if (!state.providers.length) return null;
  const wanted = request.query.format;
  const accept = String(request.headers.Accept || '');
  const names = { json: 'application/json', xml: 'application/xml', html: 'text/html', text: 'text/plain' };
  return state.providers.find((p) => p.type === wanted) ||
    state.providers.find((p) => accept.includes(names[p.type] || p.type)) || state.providers[0];
}

/* Runs a show function: {response, json}. */
function runShow(script, doc, req = {}, ddoc = {}) {
  const { fn, state, inContext } = compile(scriptOf(script), ddoc);
  const request = makeRequest({ method: 'GET', id: doc ? doc._id : null, ...req });
  let result = fn(doc ? inContext(doc) : null, inContext(request));
  if (result === undefined) {
    const provider = pickProvider(state, request);
    if (provider) result = provider.fn();
  }
  const response = responseOf(roundTrip(result));
  return { response, json: parseMaybe(response.body) };
}

/* Runs a list function over view rows: {body (all sent chunks and the return
   value), start (the start() response), json}. */
function runList(script, rows, req = {}, ddoc = {}, head = {}) {
  const { fn, state, inContext } = compile(scriptOf(script), ddoc);
  state.rows = rows;
  state.inList = true;
  const request = makeRequest({ method: 'GET', ...req });
  let tail = fn(inContext({ total_rows: rows.length, offset: 0, ...head }), inContext(request));
  if (tail === undefined) {
    const provider = pickProvider(state, request);
    if (provider) tail = provider.fn();
  }
  if (typeof tail === 'string') state.chunks.push(tail);
  const body = state.chunks.join('');
  return { body, start: state.startResp, json: parseMaybe(body) };
}

/* Runs validate_doc_update: {ok: true}, {forbidden: reason} or
   {unauthorized: reason}; any other exception propagates. */
function runValidate(script, newDoc, oldDoc = null, userCtx = {}, secObj = {}) {
  const { fn, inContext } = compile(scriptOf(script));
  try {
    fn(inContext(newDoc), oldDoc ? inContext(oldDoc) : null,
      inContext({ db: 'job', name: 'velmora', roles: [], ...userCtx }), inContext(secObj));
  } catch (e) {
    if (e && typeof e === 'object' && (e.forbidden !== undefined || e.unauthorized !== undefined)) {
      return roundTrip(e);
    }
    throw e;
  }
  return { ok: true };
}

module.exports = {
  REPO_ROOT,
  RESOURCE_ROOT,
  BuiltinReduceError,
  ReduceOverflowError,
  collate,
  compile,
  listFiles,
  loadResource,
  queryView,
  resourcePath,
  runList,
  runMap,
  runReduce,
  runShow,
  runUpdate,
  runValidate,
};
