// A small WebDriver BiDi client for the browser test's Firefox ESR checks: starts Debian's
// firefox-esr headless with a fresh profile, opens one page and runs script in it. playwright-core
// drives only its own Firefox builds (Debian's lacks commands it sends), so this speaks the
// standard protocol itself: session.new, browsingContext.navigate, script.evaluate and the log's
// entries are all the checks need. It needs the WebSocket of node 22 (node 20: run node with
// --experimental-websocket).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export async function launchFirefox(executable) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-firefox-'));
  // Settings a test run wants: no first-run pages, no updates, no network of its own.
  fs.writeFileSync(path.join(profile, 'user.js'), [
    'user_pref("browser.shell.checkDefaultBrowser", false);',
    'user_pref("browser.startup.homepage_override.mstone", "ignore");',
    'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
    'user_pref("app.update.disabledForTesting", true);',
    'user_pref("browser.safebrowsing.malware.enabled", false);',
    'user_pref("browser.safebrowsing.phishing.enabled", false);',
    'user_pref("network.captive-portal-service.enabled", false);',
    'user_pref("network.connectivity-service.enabled", false);',
    'user_pref("extensions.update.enabled", false);',
    'user_pref("remote.prefs.recommended", true);'
  ].join('\n'));
  const child = spawn(executable, ['--headless', '--no-remote', '--profile', profile,
    '--remote-debugging-port=0'], { stdio: ['ignore', 'ignore', 'pipe'] });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Firefox did not start: ${text}`)), 30000);
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const found = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(text);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`Firefox exited (${code}): ${text}`)));
  });
  const socket = new WebSocket(`${url}/session`);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = () => reject(new Error(`cannot connect to ${url}`));
  });
  let next = 0;
  const waiting = new Map();
  const errors = []; // the page's script errors and console errors, as Firefox logs them
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.method === 'log.entryAdded' && message.params.level === 'error') {
      errors.push(message.params.text);
    }
    const pending = waiting.get(message.id);
    if (pending) {
      waiting.delete(message.id);
      if (message.type === 'error') {
        pending.reject(new Error(`${message.error}: ${message.message}`));
      } else {
        pending.resolve(message.result);
      }
    }
  };
  const send = (method, params) => new Promise((resolve, reject) => {
    const id = ++next;
    waiting.set(id, { resolve, reject });
    socket.send(JSON.stringify({ id, method, params }));
  });
  const session = await send('session.new', { capabilities: {} });
  const tree = await send('browsingContext.getTree', {});
  const context = tree.contexts[0].context;
  await send('session.subscribe', { events: ['log.entryAdded'] });
  return {
    version: session.capabilities.browserVersion,
    errors,
    goto: (address) => send('browsingContext.navigate', { context, url: address, wait: 'complete' }),
    // Runs `expression` (awaited when it is a promise) and gives its value as JSON would.
    async evaluate(expression) {
      const result = await send('script.evaluate', {
        expression: `(async () => JSON.stringify(await (${expression})))()`,
        target: { context }, awaitPromise: true
      });
      if (result.type === 'exception') {
        throw new Error(`script: ${result.exceptionDetails.text}`);
      }
      return result.result.type === 'string' ? JSON.parse(result.result.value) : undefined;
    },
    // Polls `expression` until it is true.
    async waitFor(expression, timeout = 30000) {
      const until = Date.now() + timeout;
      while (!(await this.evaluate(expression))) {
        if (Date.now() > until) {
          throw new Error(`timed out waiting for ${expression}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    async close() {
      try {
        await send('session.end', {});
      } catch {
        // closing anyway
      }
      socket.close();
      child.kill();
      await new Promise((resolve) => child.exitCode !== null ? resolve() : child.on('exit', resolve));
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
}
