#!/usr/bin/env node
/*
 * Local SMTP server for the mail tests (smtp-server). It listens on
 * 127.0.0.1, on a free port unless one is given, and writes what it receives
 * into a folder:
 *
 *   node smtpserver.js --out DIR [--port P] [--mode MODE] [--cert FILE --key FILE]
 *                      [--user NAME] [--hold]
 *
 * MODE:
 *   plain       no TLS at all
 *   starttls    offers STARTTLS (needs --cert and --key)
 *   implicit    TLS from the first byte (needs --cert and --key)
 *   nostarttls  no TLS, yet accepts a log-in over the plain connection, so a
 *               client that sends its password in clear would get through
 *   silent      accepts each connection and never says a word (not even the
 *               greeting), for a client's time limit; each connection
 *               leaves DIR/connection-N.json
 *
 * With --user the server requires a log-in of that user with the password in
 * the environment variable SMTP_TEST_PASSWORD; without it, it offers no
 * log-in. With --hold it takes each message and never answers it (the
 * client waits), leaving DIR/holding-N.json instead. When it listens, the file DIR/port receives the port number.
 * Every log-in attempt leaves DIR/auth-N.json ({user, secure}); every message
 * leaves DIR/message-N.json (the envelope, the decoded headers and text, how many
 * Subject lines the raw header had, the attachments in base64) and the raw
 * message DIR/message-N.eml. SIGTERM and SIGINT stop it.
 */
'use strict';

var fs = require('fs');
var path = require('path');
var SMTPServer = require('smtp-server').SMTPServer;
var simpleParser = require('mailparser').simpleParser;

function usage(msg) {
  process.stderr.write('smtpserver: ' + msg + '\n');
  process.exit(2);
}

var opts = { out: null, port: 0, mode: 'plain', cert: null, key: null, user: null, hold: false };
var argv = process.argv.slice(2);
for (var i = 0; i < argv.length; i++) {
  var a = argv[i];
  if (a === '--out') opts.out = argv[++i];
  else if (a === '--port') opts.port = parseInt(argv[++i], 10);
  else if (a === '--mode') opts.mode = argv[++i];
  else if (a === '--cert') opts.cert = argv[++i];
  else if (a === '--key') opts.key = argv[++i];
  else if (a === '--user') opts.user = argv[++i];
  else if (a === '--hold') opts.hold = true;
  else usage('unknown argument ' + a);
}
if (!opts.out) usage('give --out DIR');
if (['plain', 'starttls', 'implicit', 'nostarttls', 'silent'].indexOf(opts.mode) < 0) usage('unknown mode ' + opts.mode);
var needsTls = opts.mode === 'starttls' || opts.mode === 'implicit';
if (needsTls && !(opts.cert && opts.key)) usage('mode ' + opts.mode + ' needs --cert and --key');
var password = process.env.SMTP_TEST_PASSWORD || '';
delete process.env.SMTP_TEST_PASSWORD;
if (opts.user && !password) usage('set SMTP_TEST_PASSWORD with --user');

var counter = 0;
function writeRecord(prefix, record, raw) {
  counter += 1;
  var base = path.join(opts.out, prefix + '-' + counter);
  if (raw) fs.writeFileSync(base + '.eml', raw);
  fs.writeFileSync(base + '.tmp', JSON.stringify(record, null, 2));
  fs.renameSync(base + '.tmp', base + '.json');
}

function countSubjectLines(raw) {
  var text = raw.toString('latin1');
  var end = text.indexOf('\r\n\r\n');
  var header = end < 0 ? text : text.substring(0, end);
  var lines = header.split('\r\n');
  var count = 0;
  for (var k = 0; k < lines.length; k++) if (/^subject\s*:/i.test(lines[k])) count += 1;
  return count;
}

var disabled = [];
if (!needsTls) disabled.push('STARTTLS');
if (!opts.user) disabled.push('AUTH');

var options = {
  secure: opts.mode === 'implicit',
  disabledCommands: disabled,
  authOptional: !opts.user,
  allowInsecureAuth: opts.mode === 'nostarttls',
  authMethods: ['PLAIN', 'LOGIN'],
  logger: false,
  onAuth: function (auth, session, callback) {
    writeRecord('auth', { user: auth.username, secure: !!session.secure });
    if (auth.username === opts.user && auth.password === password) return callback(null, { user: auth.username });
    return callback(new Error('Invalid username or password'));
  },
  onData: function (stream, session, callback) {
    var chunks = [];
    stream.on('data', function (c) { chunks.push(c); });
    stream.on('end', function () {
      var raw = Buffer.concat(chunks);
      if (opts.hold) return writeRecord('holding', { size: raw.length });
      simpleParser(raw).then(function (parsed) {
        writeRecord('message', {
          envelopeFrom: session.envelope.mailFrom ? session.envelope.mailFrom.address : '',
          envelopeTo: session.envelope.rcptTo.map(function (r) { return r.address; }),
          secure: !!session.secure,
          user: session.user || '',
          from: parsed.from ? parsed.from.text : '',
          to: parsed.to ? parsed.to.text : '',
          subject: parsed.subject || '',
          subjectLines: countSubjectLines(raw),
          date: parsed.date ? parsed.date.toISOString() : '',
          messageId: parsed.messageId || '',
          text: parsed.text || '',
          attachments: parsed.attachments.map(function (att) {
            return { filename: att.filename || '', contentType: att.contentType, content: att.content.toString('base64') };
          })
        }, raw);
        callback();
      }, function (err) { callback(err); });
    });
  }
};
if (needsTls) {
  options.key = fs.readFileSync(opts.key);
  options.cert = fs.readFileSync(opts.cert);
}

function writePort(port) {
  var portFile = path.join(opts.out, 'port');
  fs.writeFileSync(portFile + '.tmp', String(port));
  fs.renameSync(portFile + '.tmp', portFile);
}

var server;
if (opts.mode === 'silent') {
  var sockets = [];
  server = require('net').createServer(function (socket) {
    sockets.push(socket);
    socket.on('error', function () {});
    socket.on('close', function () { sockets.splice(sockets.indexOf(socket), 1); });
    writeRecord('connection', {});
  });
  server.on('error', function (err) { process.stderr.write('smtpserver: ' + err.message + '\n'); });
  server.listen(opts.port, '127.0.0.1', function () { writePort(server.address().port); });
  server.closeAll = function () { sockets.slice().forEach(function (s) { s.destroy(); }); };
} else {
  server = new SMTPServer(options);
  server.on('error', function (err) { process.stderr.write('smtpserver: ' + err.message + '\n'); });
  server.listen(opts.port, '127.0.0.1', function () { writePort(server.server.address().port); });
}

function stop() {
  if (server.closeAll) server.closeAll();
  server.close(function () { process.exit(0); });
  setTimeout(function () { process.exit(0); }, 2000).unref();
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
