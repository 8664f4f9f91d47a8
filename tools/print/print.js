#!/usr/bin/env node
'use strict';
// The page renderer: loads the report page of the user interface in headless
// Chromium and prints one page of it to PDF.
//
//   node print.js APP DB PAGE WIDTH HEIGHT REPORT TEMPLATE HOST NUMBER
//
// PAGE 0 asks for the page count: the answer on standard output is "_" and
// the count. PAGE n writes page n to "printout_<n>.pdf" in the current folder
// (WIDTH x HEIGHT pixels) and answers "_". Any other answer is an error text,
// and the exit status is then 1.
//
// Environment:
//   VELMORA_PRINT_USER, VELMORA_PRINT_PASSWORD  the database account; it goes
//       only with requests to the database server, and the browser does not
//       inherit it
//   VELMORA_DB_URL   the database server's root URL (required); the program
//                    gives the configured one, or the remote workstation's
//   VELMORA_UI       the user interface folder holding "print.html"
//                    (default $XDG_DATA_HOME/ZQ/VelmoraReport/ui)
//   VELMORA_BROWSER  the Chromium program (default /usr/bin/chromium)
//
// The page is opened as file://<ui>/print.html?app=&db=&page=&width=&height=
// &report=&template=&host=&number=&couch=<database root URL>. It sets
// window.printReady to {pages: N} once laid out (showing only page n when
// asked for one), or to {error: text}. Requests other than files of the user
// interface folder and the database server are blocked, WebSockets too.

const fs = require('fs');
const os = require('os');
const path = require('path');

const READY_TIME_LIMIT_MS = 60000;
const LAUNCH_TIME_LIMIT_MS = 60000;

class PrintError extends Error {}

function uiFolder() {
  if (process.env.VELMORA_UI) return process.env.VELMORA_UI;
  const dataHome = process.env.XDG_DATA_HOME || path.join(os.homedir(), '.local', 'share');
  return path.join(dataHome, 'ZQ', 'VelmoraReport', 'ui');
}

function readArguments(argv) {
  const names = ['app', 'db', 'page', 'width', 'height', 'report', 'template', 'host', 'number'];
  if (argv.length !== names.length) {
    throw new PrintError('Usage: print.js ' + names.map((n) => n.toUpperCase()).join(' '));
  }
  const args = {};
  names.forEach((name, i) => { args[name] = argv[i]; });
  for (const name of ['page', 'width', 'height']) {
    if (!/^\d+$/.test(args[name])) throw new PrintError('Invalid ' + name + ': ' + args[name]);
  }
  args.pageNumber = parseInt(args.page, 10);
  if (parseInt(args.width, 10) < 1 || parseInt(args.height, 10) < 1) {
    throw new PrintError('Invalid page size: ' + args.width + ' x ' + args.height);
  }
  return args;
}

// The database server's root URL, as the program configured it.
function databaseRoot() {
  let url = process.env.VELMORA_DB_URL;
  if (!url) throw new PrintError('VELMORA_DB_URL is not set');
  if (!url.endsWith('/')) url += '/';
  try {
    return new URL(url);
  } catch (e) {
    throw new PrintError('Invalid VELMORA_DB_URL: ' + url);
  }
}

function pageUrl(args, dbRoot) {
  const file = path.join(path.resolve(uiFolder()), 'print.html');
  if (!fs.existsSync(file)) throw new PrintError('The report page ' + file + ' was not found');
  const url = new URL('file://');
  url.pathname = file;
  const query = new URLSearchParams();
  for (const name of ['app', 'db', 'page', 'width', 'height', 'report', 'template', 'host', 'number']) {
    query.set(name, args[name]);
  }
  query.set('couch', dbRoot.href);
  url.search = query.toString();
  return url.href;
}

// The account, taken out of the environment so that the browser does not
// inherit it.
function takeAccount() {
  const account = { user: process.env.VELMORA_PRINT_USER || '', password: process.env.VELMORA_PRINT_PASSWORD || '' };
  delete process.env.VELMORA_PRINT_USER;
  delete process.env.VELMORA_PRINT_PASSWORD;
  return account;
}

// Whether a file URL names a file inside the folder (after resolving "..").
function isInFolder(url, folder) {
  let file;
  try {
    file = path.resolve(decodeURIComponent(url.pathname));
  } catch (e) {
    return false;
  }
  const root = path.resolve(folder);
  return file === root || file.startsWith(root.endsWith(path.sep) ? root : root + path.sep);
}

// Lets files of the user interface folder through, gives requests to the
// database server the account, and blocks everything else. WebSockets do not
// pass through request interception: see networkArguments.
function guardRequests(page, dbRoot, account) {
  const { user, password } = account;
  const authorization = 'Basic ' + Buffer.from(user + ':' + password, 'utf8').toString('base64');
  const ui = path.resolve(uiFolder());
  page.on('request', (request) => {
    if (request.isInterceptResolutionHandled()) return;
    let url;
    try {
      url = new URL(request.url());
    } catch (e) {
      request.abort('blockedbyclient');
      return;
    }
    if ((url.protocol === 'file:' && url.host === '' && isInFolder(url, ui)) || url.protocol === 'data:') {
      request.continue();
    } else if (url.origin === dbRoot.origin) {
      const headers = Object.assign({}, request.headers());
      if (user) headers.authorization = authorization;
      request.continue({ headers });
    } else {
      request.abort('blockedbyclient');
    }
  });
}

async function waitUntilReady(page, pageErrors) {
  try {
    await page.waitForFunction('window.printReady', { timeout: READY_TIME_LIMIT_MS, polling: 100 });
  } catch (e) {
    const reason = pageErrors.length ? ': ' + pageErrors[0] : '';
    throw new PrintError('The report page was not ready after ' + READY_TIME_LIMIT_MS / 1000 + ' s' + reason);
  }
  const ready = await page.evaluate(() => {
    const r = window.printReady;
    return { pages: r.pages, error: r.error === undefined || r.error === null ? null : String(r.error) };
  });
  if (ready.error !== null) throw new PrintError(ready.error || 'The report page reported an error');
  return ready;
}

// Every connection but the one to the database server goes to a proxy that
// is not there (the discard port, which only root could serve), loopback
// addresses included: this is what stops WebSockets, which request
// interception never sees.
function networkArguments(dbRoot) {
  return ['--proxy-server=127.0.0.1:9', '--proxy-bypass-list=<-loopback>;' + dbRoot.host];
}

// What the browser gets of this process's environment.
function browserEnvironment() {
  const keep = ['PATH', 'HOME', 'LANG', 'LANGUAGE', 'LC_ALL', 'LC_CTYPE', 'TZ', 'TMPDIR', 'XDG_RUNTIME_DIR',
    'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'FONTCONFIG_FILE', 'FONTCONFIG_PATH'];
  const env = {};
  for (const name of keep) if (process.env[name] !== undefined) env[name] = process.env[name];
  return env;
}

async function render(args) {
  const account = takeAccount();
  const puppeteer = require('puppeteer-core');
  const dbRoot = databaseRoot();
  const url = pageUrl(args, dbRoot);
  const width = parseInt(args.width, 10);
  const height = parseInt(args.height, 10);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-print-'));
  const chromeArgs = networkArguments(dbRoot).concat([
    '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-web-security', '--allow-file-access-from-files',
    '--user-data-dir=' + profile,
  ]);
  // Chromium refuses to start as root with its sandbox.
  if (typeof process.getuid === 'function' && process.getuid() === 0) chromeArgs.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: process.env.VELMORA_BROWSER || '/usr/bin/chromium',
      headless: true,
      pipe: true,
      args: chromeArgs,
      timeout: LAUNCH_TIME_LIMIT_MS,
      defaultViewport: { width, height },
      env: browserEnvironment(),
    });
    const page = await browser.newPage();
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error && error.message ? error.message : String(error)));
    await page.setRequestInterception(true);
    guardRequests(page, dbRoot, account);
    await page.goto(url, { waitUntil: 'load', timeout: READY_TIME_LIMIT_MS });
    const ready = await waitUntilReady(page, pageErrors);
    if (args.pageNumber === 0) {
      const pages = parseInt(ready.pages, 10);
      return '_' + (isNaN(pages) ? '' : String(pages));
    }
    await page.pdf({
      path: path.resolve('printout_' + args.pageNumber + '.pdf'),
      width: width + 'px',
      height: height + 'px',
      printBackground: true,
      pageRanges: '1',
      margin: { top: 0, right: 0, bottom: 0, left: 0 },
    });
    return '_';
  } finally {
    if (browser) await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function main() {
  try {
    const answer = await render(readArguments(process.argv.slice(2)));
    process.stdout.write(answer + '\n');
  } catch (e) {
    let text = (e && e.message ? e.message : String(e)).trim() || 'The page could not be printed';
    // An answer beginning with "_" means success to the caller.
    if (text.startsWith('_')) text = 'Error ' + text;
    process.stdout.write(text + '\n');
    process.exitCode = 1;
  }
}

main();
