#!/usr/bin/env node
// A small static file server for the web page, on 127.0.0.1 only: GET and HEAD, nothing cached.
// Usage: serve-web.js [--or-any] PORT ROOT [ROOT...]   (PORT 0: any free port; --or-any: any
// free port when PORT is taken)
// A path is looked up in each ROOT in turn. Prints "serving http://127.0.0.1:PORT/" once
// listening; exit status 2 on a wrong command line, 1 when it cannot listen.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
};

function usage(message) {
  process.stderr.write(`serve-web: ${message}\nusage: serve-web.js [--or-any] PORT ROOT [ROOT...]\n`);
  process.exit(2);
}

const argv = process.argv.slice(2);
const orAny = argv[0] === '--or-any';
if (orAny) argv.shift();
const [portText, ...roots] = argv;
const port = Number(portText);
if (portText === undefined || !Number.isInteger(port) || port < 0 || port > 65535) {
  usage(`'${portText === undefined ? '' : portText}' is not a port (0..65535)`);
}
if (roots.length === 0) usage('no folder to serve');
for (const root of roots) {
  if (!fs.existsSync(root) || !fs.statSync(root).isDirectory()) usage(`'${root}' is not a folder`);
}

// The file for a URL path, or null: never outside the roots.
function find(urlPath) {
  let rel;
  try {
    rel = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (rel.endsWith('/')) rel += 'index.html';
  for (const root of roots) {
    const base = path.resolve(root);
    const file = path.resolve(base, '.' + rel);
    if (file !== base && !file.startsWith(base + path.sep)) return null;
    try {
      if (fs.statSync(file).isFile()) return file;
    } catch {
      // not in this root
    }
  }
  return null;
}

const server = http.createServer((req, res) => {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' });
    res.end();
    return;
  }
  const file = find(req.url || '/');
  if (!file) {
    res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(req.method === 'HEAD' ? undefined : 'not found\n');
    return;
  }
  const size = fs.statSync(file).size;
  res.writeHead(200, {
    'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
    'Content-Length': size,
    'Cache-Control': 'no-cache',
  });
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  fs.createReadStream(file).pipe(res);
});
server.on('error', (e) => {
  if (orAny && e.code === 'EADDRINUSE' && port !== 0) {
    process.stderr.write(`serve-web: port ${port} is taken; using a free one\n`);
    server.listen(0, '127.0.0.1');
    return;
  }
  process.stderr.write(`serve-web: cannot listen on 127.0.0.1:${port}: ${e.message}\n`);
  process.exit(1);
});
server.on('listening', () => {
  process.stdout.write(`serving http://127.0.0.1:${server.address().port}/\n`);
});
server.listen(port, '127.0.0.1');
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
