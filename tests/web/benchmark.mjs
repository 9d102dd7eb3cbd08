// Measures the page on the benchmark's programs, side by side with the native zendrel: the
// native command, the WebAssembly core alone under node, and the page in headless Chromium
// (click to results shown, and the tab's memory after each of a row of links: as it is, then
// after a garbage collection), and the run view on the counted loop of tests/web/machine_loop.obj
// beside the native `zendrel --run`. It prints what it measured and checks nothing: the browser test
// checks what the page shows.
//
//   node tests/web/benchmark.mjs --page BUILD_DIR/web/index.html --native BUILD/zendrel \
//       --program NAME=DIR [--program NAME=DIR ...] [--runs N] [--memory-links N] \
//       [--screenshot-map FILE]    (the last program's memory map, zoomed in six times)
//
// Each DIR holds a program made by `BUILD/bench/zendrel_generate SCALE DIR`; scripts/web-bench.sh
// makes the 1x and 16x ones and runs this.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const require = createRequire(import.meta.url);

function parseArguments(argv) {
  const options = { programs: [], runs: 7, memoryLinks: 10 };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined) {
      throw new Error(`${name} needs a value`);
    }
    if (name === '--page' || name === '--native') {
      options[name.slice(2)] = path.resolve(value);
    } else if (name === '--program') {
      const [label, dir] = value.split('=');
      options.programs.push({ label, dir: path.resolve(dir) });
    } else if (name === '--runs') {
      options.runs = Number(value);
    } else if (name === '--memory-links') {
      options.memoryLinks = Number(value);
    } else if (name === '--screenshot-map') {
      options.screenshotMap = path.resolve(value);
    } else {
      throw new Error(`unknown argument ${name}`);
    }
  }
  if (!options.page || !options.native || options.programs.length === 0) {
    throw new Error('usage: --page INDEX.html --native ZENDREL --program NAME=DIR ...');
  }
  return options;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function objectFiles(dir) {
  return fs.readdirSync(dir).filter((f) => f.endsWith('.obj')).sort();
}

// The native command, run in a copy of the program's folder, timed from outside.
function nativeTimes(native, program, args, runs) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-bench-'));
  try {
    for (const name of objectFiles(program.dir)) {
      fs.copyFileSync(path.join(program.dir, name), path.join(dir, name));
    }
    const times = [];
    for (let i = 0; i < runs; i++) {
      const started = performance.now();
      const run = spawnSync(native, args, { cwd: dir, input: '' });
      times.push(performance.now() - started);
      if (run.status !== 0) {
        throw new Error(`native run failed: ${run.stderr}`);
      }
    }
    return times;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The core alone under node, the files already in memory: run() with its JSON and parse.
async function coreTimes(corePath, program, args, runs) {
  const core = await require(corePath)();
  const files = objectFiles(program.dir).map((name) => ({
    name, bytes: fs.readFileSync(path.join(program.dir, name))
  }));
  const times = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    const result = core.run(args, files, '');
    times.push(performance.now() - started);
    if (result.status !== 0) {
      throw new Error(`core run failed: ${result.errors}`);
    }
  }
  return times;
}

// The resident memory of the browser's renderer processes (the tab, its worker in it), in MB.
function rendererMegabytes(browserPid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      (children.get(parent) || children.set(parent, []).get(parent)).push(Number(entry));
    } catch {
      // gone
    }
  }
  let kilobytes = 0;
  const visit = (pid) => {
    for (const child of children.get(pid) || []) {
      try {
        const command = fs.readFileSync(`/proc/${child}/cmdline`, 'utf8');
        if (command.includes('--type=renderer')) {
          const status = fs.readFileSync(`/proc/${child}/status`, 'utf8');
          kilobytes += Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
        }
      } catch {
        // gone
      }
      visit(child);
    }
  };
  visit(browserPid);
  return kilobytes / 1024;
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const corePath = path.join(path.dirname(options.page), 'zendrel-core.js');
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({
    executablePath: process.env.ZENDREL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--js-flags=--expose-gc']
  });
  const browserPid = process.pid; // the browser is started by this process
  try {
    for (const program of options.programs) {
      const names = objectFiles(program.dir);
      const args = names.concat(['-a', '100']);
      const native = median(nativeTimes(options.native, program, args, options.runs));
      const core = median(await coreTimes(corePath, program, args, options.runs));

      const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
      await page.goto(pathToFileURL(options.page).href);
      await page.waitForSelector('body[data-core="ready"]');
      await page.uncheck('#auto-link');
      await page.setInputFiles('#files', names.map((name) => path.join(program.dir, name)));
      await page.fill('#address', '100');
      const pageTimes = [];
      const coreInPage = [];
      const memory = [rendererMegabytes(browserPid)];
      const afterGc = [];
      const collected = [];
      const links = Math.max(options.runs, options.memoryLinks);
      for (let i = 0; i < links; i++) {
        const before = Number((await page.getAttribute('#results', 'data-run')) || 0);
        // Waited for by an observer of #results alone: a wait for a selector would query the
        // whole page after every change the page makes, in the time measured.
        await page.evaluate((run) => {
          const results = document.getElementById('results');
          window.benchmarkShown = new Promise((resolve) => {
            const observer = new MutationObserver(() => {
              if (results.dataset.run === String(run)) {
                observer.disconnect();
                resolve();
              }
            });
            observer.observe(results, { attributes: true, attributeFilter: ['data-run'] });
          });
        }, before + 1);
        await page.click('#link');
        await page.evaluate(() => window.benchmarkShown);
        pageTimes.push(Number(await page.getAttribute('#results', 'data-link-ms')));
        coreInPage.push(Number(await page.getAttribute('#results', 'data-core-ms')));
        await page.waitForTimeout(300); // lets a replaced worker go
        memory.push(rendererMegabytes(browserPid));
        collected.push(await page.evaluate(() => {
          window.gc(); // what the page still holds, once its garbage is collected
          return performance.memory.usedJSHeapSize / 1048576;
        }));
        afterGc.push(rendererMegabytes(browserPid));
      }
      if (options.screenshotMap && program === options.programs[options.programs.length - 1]) {
        for (let i = 0; i < 6; i++) {
          const before = await page.textContent('#map-view');
          await page.click('#map-zoom-in');
          await page.waitForFunction((t) => document.getElementById('map-view').textContent !== t, before);
        }
        await page.click('#memory-map rect.block >> nth=40', { force: true });
        await page.locator('#memory-map-heading').scrollIntoViewIfNeeded();
        const top = await page.locator('#memory-map-heading').boundingBox();
        const bottom = await page.locator('#memory-map-frame').boundingBox();
        await page.screenshot({ path: options.screenshotMap, clip: { x: 0, y: top.y - 8, width: 1280,
          height: bottom.y + bottom.height - top.y + 16 } });
      }
      await page.close();
      const clickMs = median(pageTimes);
      console.log(`${program.label} (${names.length} files):`);
      console.log(`  native zendrel          ${native.toFixed(1)} ms (median of ${options.runs}, ` +
        'process start included)');
      console.log(`  core under node         ${core.toFixed(1)} ms  = ${(core / native).toFixed(2)} x native`);
      console.log(`  core in the page        ${median(coreInPage).toFixed(1)} ms (in its worker)`);
      console.log(`  click to results shown  ${clickMs.toFixed(1)} ms  = ${(clickMs / native).toFixed(2)} x native`);
      console.log(`  tab memory (MB)         before ${memory[0].toFixed(0)}, after each link: ` +
        memory.slice(1).map((m) => m.toFixed(0)).join(' ') +
        ` (last / first = ${(memory[memory.length - 1] / memory[1]).toFixed(2)})`);
      console.log(`  tab memory, collected   ${afterGc.map((m) => m.toFixed(0)).join(' ')} ` +
        `(last / first = ${(afterGc[afterGc.length - 1] / afterGc[0]).toFixed(2)}); the page's ` +
        `script heap ${collected.map((m) => m.toFixed(0)).join(' ')}`);
    }
    await machineRun(browser, options);
  } finally {
    await browser.close();
  }
}

// The run view on tests/web/machine_loop.obj, the benchmark's counted loop (integer and
// floating-point work, 9,999,994 SIC/XE instructions to its RSUB): Run clicked to the end shown
// (the machine already loaded), beside the native `zendrel --run` of the same program, process
// start and link included.
async function machineRun(browser, options) {
  const object = path.join(path.dirname(new URL(import.meta.url).pathname), 'machine_loop.obj');
  const program = { dir: fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-bench-machine-')) };
  let native = null;
  try {
    fs.copyFileSync(object, path.join(program.dir, 'machine_loop.obj'));
    const args = ['machine_loop.obj', '-a', '1000', '--run'];
    const probe = spawnSync(options.native, args, { cwd: program.dir, input: '', encoding: 'latin1' });
    if (probe.status === 0) {
      native = median(nativeTimes(options.native, program, args, options.runs));
    }
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await page.goto(pathToFileURL(options.page).href);
    await page.waitForSelector('body[data-core="ready"]');
    await page.uncheck('#auto-link');
    await page.setInputFiles('#files', [path.join(program.dir, 'machine_loop.obj')]);
    await page.fill('#address', '1000');
    await page.click('#link');
    await page.waitForSelector('#run-view[data-executed="0"][data-busy="false"]', { timeout: 60000 });
    const times = [];
    for (let i = 0; i < options.runs; i++) {
      await page.evaluate(() => { delete document.getElementById('run-view').dataset.clickMs; });
      await page.click('#run-run');
      await page.waitForSelector('#run-view[data-click-ms][data-busy="false"]', { timeout: 60000 });
      assertRan(await page.getAttribute('#run-view', 'data-executed'));
      times.push(Number(await page.getAttribute('#run-view', 'data-click-ms')));
    }
    await page.close();
    const clickMs = median(times);
    console.log('machine loop (9,999,994 SIC/XE instructions):');
    console.log(native === null
      ? '  native zendrel --run    (this zendrel has no --run)'
      : `  native zendrel --run    ${native.toFixed(1)} ms (median of ${options.runs}, process start and link included)`);
    console.log(`  run view, Run to end    ${clickMs.toFixed(1)} ms` +
      (native === null ? '' : `  = ${(clickMs / native).toFixed(2)} x native`) +
      ` (median of ${options.runs}; ${(9999994 / clickMs / 1000).toFixed(0)} million instructions a second)`);
  } finally {
    fs.rmSync(program.dir, { recursive: true, force: true });
  }
}

function assertRan(executed) {
  if (executed !== '9999994') {
    throw new Error(`the run view executed ${executed} instructions, not 9999994`);
  }
}

main().catch((error) => {
  console.error(`benchmark: ${error.stack || error}`);
  process.exit(1);
});
