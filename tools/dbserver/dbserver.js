#!/usr/bin/env node
/*
 * Development database server: pouchdb-server on a loopback address with an
 * admin account, data in a folder or in memory.
 *
 *   node dbserver.js [--host 127.0.0.1] [--port 5984] (--dir DIR | --in-memory)
 *                    [--user velmora]
 *
 * The admin password is read from the environment variable
 * VELMORA_DB_PASSWORD (never from the command line, where other users could
 * read it). When the server answers, one line "ready http://HOST:PORT/" is
 * written to stdout. SIGTERM and SIGINT stop it cleanly.
 *
 * The server is closed the way a production server is set up: every request
 * needs a valid account, every database (including "_users" and
 * "_replicator") is for the admin only, no CORS answers, loopback addresses
 * only, and its folder and files are readable by this user alone.
 */
'use strict';

// Files the server writes (its configuration, the data) are this user's only.
process.umask(0o077);

var fs = require('fs');
var os = require('os');
var path = require('path');
var http = require('http');

function usage(msg) {
  if (msg) process.stderr.write('dbserver: ' + msg + '\n');
  process.stderr.write('usage: dbserver.js [--host H] [--port P] (--dir DIR | --in-memory) [--user NAME]\n');
  process.exit(2);
}

function isLoopback(host) {
  return host === 'localhost' || host === '::1' || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

var opts = { host: '127.0.0.1', port: 5984, dir: null, memory: false, user: 'velmora' };
var argv = process.argv.slice(2);
for (var i = 0; i < argv.length; i++) {
  var a = argv[i];
  if (a === '--host') opts.host = argv[++i];
  else if (a === '--port') opts.port = parseInt(argv[++i], 10);
  else if (a === '--dir') opts.dir = argv[++i];
  else if (a === '--in-memory') opts.memory = true;
  else if (a === '--user') opts.user = argv[++i];
  else usage('unknown argument ' + a);
}
if (!opts.host || !(opts.port > 0 && opts.port < 65536)) usage('bad host or port');
if (!isLoopback(opts.host)) usage('the server listens on a loopback address only, not ' + opts.host);
if (!opts.dir && !opts.memory) usage('give --dir or --in-memory');
if (!opts.user) usage('give the admin account name');
var password = process.env.VELMORA_DB_PASSWORD;
if (!password) usage('set VELMORA_DB_PASSWORD to the admin password');
delete process.env.VELMORA_DB_PASSWORD;

// The folder holds the configuration pouchdb-server keeps and the data. With
// in-memory data it is a private temp folder. A folder from an older start may
// have been made readable by others: it and everything in it become private.
var confDir = opts.dir ? path.resolve(opts.dir) : fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-db-'));
fs.mkdirSync(confDir, { recursive: true, mode: 0o700 });
function makePrivate(file) {
  var st = fs.lstatSync(file);
  if (st.isSymbolicLink()) return;
  if (st.mode & 0o077) fs.chmodSync(file, st.mode & 0o700);
  if (st.isDirectory()) fs.readdirSync(file).forEach(function (name) { makePrivate(path.join(file, name)); });
}
makePrivate(confDir);
var confFile = path.join(confDir, 'config.json');
var conf = {};
try { conf = JSON.parse(fs.readFileSync(confFile, 'utf8')); } catch (e) { conf = {}; }
conf.log = { file: path.join(confDir, 'log.txt'), level: 'warning' };
conf.httpd = Object.assign({}, conf.httpd, { enable_cors: false });

// Written whole or not at all: a temporary file beside it, then renamed.
function writePrivateFile(file, text) {
  var temp = file + '.' + process.pid + '.tmp';
  fs.writeFileSync(temp, text, { mode: 0o600 });
  fs.renameSync(temp, file);
}

var ADMIN_ONLY = {
  admins: { names: [], roles: ['_admin'] },
  members: { names: [], roles: ['_admin'] },
};
var SECURITY_DOC = '_local/_security';

function sendJson(res, status, body, headers) {
  res.statusCode = status;
  res.setHeader('Content-Type', 'application/json');
  Object.keys(headers || {}).forEach(function (name) { res.setHeader(name, headers[name]); });
  res.end(JSON.stringify(body) + '\n');
}

function isAdmin(req) {
  var ctx = (req.couchSession || {}).userCtx || { roles: [] };
  return ctx.roles.indexOf('_admin') !== -1;
}

// Replaces a module of express-pouchdb by one that runs extra set-up after it.
function after(moduleName, extra) {
  var file = require.resolve('express-pouchdb/lib/' + moduleName);
  var original = require(file);
  require.cache[file].exports = function (app) {
    original(app);
    extra(app);
  };
}

// express-pouchdb marks a database as wrapped before its wrappers have run,
// and some of them wait for the database. A request for the same database
// that arrived meanwhile (as when a replication writes into a database it
// has just created) got the database without its wrappers: its "GET /db"
// then ended the whole server ("callback is not a function"), and the
// security and validation wrappers were skipped. Every request for a
// database object now waits for the one wrapping of it.
var DatabaseWrapper = require('express-pouchdb/lib/db-wrapper');
var wrapDatabase = DatabaseWrapper.prototype.wrap;
DatabaseWrapper.prototype.wrap = function (name, db) {
  if (!db.__wrapping) db.__wrapping = wrapDatabase.call(this, name, db);
  return db.__wrapping;
};

// Every database gets the admin-only security object the first time it is
// opened, unless it has one. This runs before the wrappers that make
// "_users" and "_replicator" special (they end the chain of wrappers). A
// failure to store it is logged and the wrapping goes on: a request that
// waits for a wrapping that failed would never be answered, and only the
// admin reaches any database anyway (see the authorization below).
after('routes/authentication', function (app) {
  app.dbWrapper._wrappers.unshift(function (name, db, next) {
    return db.get(SECURITY_DOC).catch(function () {
      return { _id: SECURITY_DOC, security: {} };
    }).then(function (doc) {
      var s = doc.security || {};
      var set = function (part) { return part && ((part.names || []).length || (part.roles || []).length); };
      if (set(s.admins) || set(s.members)) return null;
      doc.security = ADMIN_ONLY;
      return db.put(doc);
    }).catch(function (e) {
      console.error('dbserver: the security object of ' + name + ' was not stored: ' +
        (e && e.message ? e.message : String(e)));
    }).then(function () { return next(); });
  });
});

// A valid account for every request; an account that is not the admin may
// only ask who it is (every database is the admin's only).
after('routes/authorization', function (app) {
  app.use(function (req, res, next) {
    var ctx = (req.couchSession || {}).userCtx || {};
    if (!ctx.name) {
      return sendJson(res, 401, { error: 'unauthorized', reason: 'Authentication required.' },
        { 'WWW-Authenticate': 'Basic realm="server"' });
    }
    if (isAdmin(req) || req.path === '/' || req.path === '/_session') return next();
    sendJson(res, 403, { error: 'forbidden', reason: 'You are not allowed to access this db.' });
  });
});

// pouchdb-server crashes when someone who is not an admin asks to create or
// delete a database (its route then gets a promise instead of a database).
// CouchDB answers 401 there; do the same before the route is reached.
var dbRoutes = require.resolve('express-pouchdb/lib/routes/db');
var originalDbRoutes = require(dbRoutes);
require.cache[dbRoutes].exports = function (app) {
  function adminOnly(req, res, next) {
    if (isAdmin(req)) return next();
    sendJson(res, 401, { error: 'unauthorized', reason: 'You are not a server admin.' });
  }
  app.put('/:db', adminOnly);
  app.delete('/:db', adminOnly);
  originalDbRoutes(app);
};

process.argv = [process.argv[0], 'pouchdb-server',
  '--host', opts.host, '--port', String(opts.port), '--config', confFile,
  '--no-stdout-logs', '--no-color'].concat(opts.memory ? ['--in-memory'] : ['--dir', confDir]);

function stop() {
  if (opts.memory && !opts.dir) {
    try { fs.rmSync(confDir, { recursive: true, force: true }); } catch (e) { /* nothing to keep */ }
  }
  process.exit(0);
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
// pouchdb-server's replicator leaves a rejected promise unhandled when a
// replication document is deleted while its replication runs (it reads the
// deleted document back); Node would end the whole server there. Log it and
// keep serving.
process.on('unhandledRejection', function (reason) {
  console.error('dbserver: unhandled rejection: ' + (reason && reason.stack ? reason.stack : String(reason)));
});

// The configuration file keeps the password's hash only: the clear password
// is never written.
var admins = {};
admins[opts.user] = password;
require('pouchdb-auth').hashAdminPasswords(admins).then(function (hashed) {
  conf.admins = hashed;
  writePrivateFile(confFile, JSON.stringify(conf, null, 2) + '\n');
  require('pouchdb-server/lib/index.js');
  probe();
}).catch(function (e) {
  process.stderr.write('dbserver: ' + (e && e.message ? e.message : String(e)) + '\n');
  process.exit(1);
});

// Tell the caller once the server answers.
var base = 'http://' + (opts.host.indexOf(':') >= 0 ? '[' + opts.host + ']' : opts.host) + ':' + opts.port + '/';
var deadline = Date.now() + 60000;
var authorization = 'Basic ' + Buffer.from(opts.user + ':' + password, 'utf8').toString('base64');
function probe() {
  var req = http.get(base, { headers: { Authorization: authorization } }, function (res) {
    res.resume();
    if (res.statusCode === 200) {
      process.stdout.write('ready ' + base + '\n');
    } else {
      retry();
    }
  });
  req.on('error', retry);
  function retry() {
    if (Date.now() > deadline) {
      process.stderr.write('dbserver: the server did not answer at ' + base + '\n');
      process.exit(1);
    }
    setTimeout(probe, 50);
  }
}
