'use strict';
// Runs quilvo-sim for the tests: QUILVO_SIM names its binary and
// QUILVO_LIBRARY the library under test (ctest sets both).
const { spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const SID = 'ACNODETEST000000000000000000001';
const APP = 'APPNODETEST';
const SERVING = /^quilvo-sim serving (\S+):(\d+)$/m;
const CONSOLE = /^ {2}console: +(http:\/\/[^/\s]+)/m;

function required(name) {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set: run these tests through ctest`);
  }
  return value;
}

async function startSim(...extra) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvo-node-sim-'));
  const token = crypto.randomBytes(16).toString('hex');
  const accounts = path.join(work, 'accounts.txt');
  fs.writeFileSync(accounts, `${SID}:${token}\n`, { mode: 0o600 });
  const caFile = path.join(work, 'ca.pem');
  const args = ['--accounts-file', accounts, '--app-id', APP, '--port', '0', '--ca-out', caFile,
    '--console', '--console-port', '0', `--template=${APP}:1`, `--template=${APP}:7`, ...extra];
  const child = spawn(required('QUILVO_SIM'), args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const collect = (chunk) => { output += chunk; };
  child.stdout.on('data', collect);
  child.stderr.on('data', collect);
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      resolve();
      return;
    }
    const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
    child.once('exit', () => { clearTimeout(timer); fs.rmSync(work, { recursive: true, force: true }); resolve(); });
    child.kill('SIGTERM');
  });
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline) {
    const serving = SERVING.exec(output);
    const consoleUrl = CONSOLE.exec(output);
    if (serving && consoleUrl) {
      return {
        settings: (overrides = {}) => ({ server: serving[1], port: Number(serving[2]), account: SID,
          token, appId: APP, caFile, ...overrides }),
        state: (query = '') => getJson(`${consoleUrl[1]}/api/state${query}`),
        stop,
        work,
      };
    }
    if (child.exitCode !== null) {
      break;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  await stop();
  throw new Error(`quilvo-sim did not start:\n${output}`);
}

function getJson(url) {
  return new Promise((resolve, reject) => {
    http.get(url, { timeout: 10000 }, (reply) => {
      let body = '';
      reply.setEncoding('utf8');
      reply.on('data', (c) => { body += c; });
      reply.on('end', () => { try { resolve(JSON.parse(body)); } catch (e) { reject(e); } });
    }).on('error', reject);
  });
}

module.exports = { APP, SID, startSim };
