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
 */
'use strict';

var fs = require('fs');
var os = require('os');
var path = require('path');
var http = require('http');

function usage(msg) {
  if (msg) process.stderr.write('dbserver: ' + msg + '\n');
  process.stderr.write('usage: dbserver.js [--host H] [--port P] (--dir DIR | --in-memory) [--user NAME]\n');
  process.exit(2);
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
if (!opts.dir && !opts.memory) usage('give --dir or --in-memory');
var password = process.env.VELMORA_DB_PASSWORD;
if (!password) usage('set VELMORA_DB_PASSWORD to the admin password');
delete process.env.VELMORA_DB_PASSWORD;

// The configuration file pouchdb-server keeps (it replaces the password by its
// hash when it starts). With in-memory data it goes to a private temp folder.
var confDir = opts.dir ? path.resolve(opts.dir) : fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-db-'));
fs.mkdirSync(confDir, { recursive: true, mode: 0o700 });
var confFile = path.join(confDir, 'config.json');
var conf = {};
try { conf = JSON.parse(fs.readFileSync(confFile, 'utf8')); } catch (e) { conf = {}; }
conf.admins = {};
conf.admins[opts.user] = password;
conf.log = { file: path.join(confDir, 'log.txt'), level: 'warning' };
fs.writeFileSync(confFile, JSON.stringify(conf, null, 2), { mode: 0o600 });

// pouchdb-server crashes when someone who is not an admin asks to create or
// delete a database (its route then gets a promise instead of a database).
// CouchDB answers 401 there; do the same before the route is reached.
var dbRoutes = require.resolve('express-pouchdb/lib/routes/db');
var originalDbRoutes = require(dbRoutes);
require.cache[dbRoutes].exports = function (app) {
  function adminOnly(req, res, next) {
    var ctx = (req.couchSession || {}).userCtx || { roles: [] };
    if (ctx.roles.indexOf('_admin') !== -1) return next();
    res.status(401).set('Content-Type', 'application/json')
      .send(JSON.stringify({ error: 'unauthorized', reason: 'You are not a server admin.' }) + '\n');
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

require('pouchdb-server/lib/index.js');

// Tell the caller once the server answers.
var base = 'http://' + (opts.host.indexOf(':') >= 0 ? '[' + opts.host + ']' : opts.host) + ':' + opts.port + '/';
var deadline = Date.now() + 60000;
(function probe() {
  var req = http.get(base, function (res) {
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
})();
