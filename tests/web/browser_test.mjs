// Drives the web page in headless Chromium, opened from disk, and checks what it shows against
// the native zendrel run on the same command line:
//
//   node tests/web/browser_test.mjs --page BUILD_DIR/web/index.html --native BUILD/zendrel \
//       [--bench-dir DIR] [--big-dir DIR] [--screenshot docs/web-page.png] [--screenshots DIR]
//
// The bundled examples linked at 1000 (file order changed on the page, load map, memory map,
// dump, the saved report byte for byte), then runs that fail or warn (their diagnostics as the
// native standard error has them), and with --bench-dir the benchmark's program (a folder of
// .obj files made by zendrel_generate) linked at 100, printing how long the page took; with
// --big-dir (the benchmark's 16x program) the big runs: no main-thread task over 200 ms with
// --relocations and on a program of 50 MB the test writes, and Link pressed again and again; and
// the run view, stepping tests/web/run_view.obj to the registers line `zendrel --run` prints.
//
// Chromium is the system's: ZENDREL_CHROMIUM, else `chromium` on PATH; no browser is downloaded.
// ZENDREL_BROWSER_SLOWDOWN=N slows the page's scripts N times (Chromium's CPU throttling).
// Prints each check as it passes; exit status 0 when all pass, 1 otherwise (also when Chromium
// cannot start, said plainly), 2 for a wrong command line.
import { spawnSync } from 'node:child_process';
import zlib from 'node:zlib';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const examples = path.join(root, 'examples');
const cases = path.join(root, 'tests', 'e2e', 'cases');

function usage(message) {
  console.error(`browser test: ${message}`);
  console.error('usage: node tests/web/browser_test.mjs --page BUILD_DIR/web/index.html ' +
    '--native BUILD/zendrel [--bench-dir DIR] [--big-dir DIR] [--screenshot FILE.png] [--screenshots DIR]');
  process.exit(2);
}

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i];
    if (!['--page', '--native', '--bench-dir', '--big-dir', '--screenshot', '--screenshots'].includes(name)) {
      usage(`unknown argument ${name}`);
    }
    if (i + 1 >= argv.length) {
      usage(`${name} needs a value`);
    }
    options[name.slice(2)] = path.resolve(argv[++i]);
  }
  if (!options.page || !options.native) {
    usage('--page and --native are required');
  }
  for (const key of ['page', 'native']) {
    if (!fs.existsSync(options[key])) {
      usage(`${options[key]} does not exist`);
    }
  }
  return options;
}

// The first of `names` on the PATH that can be run, or the program the environment variable
// `override` names; null when there is none.
function findProgram(override, names) {
  if (process.env[override]) {
    return process.env[override];
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

function findChromium() {
  return findProgram('ZENDREL_CHROMIUM', ['chromium', 'chromium-browser']);
}

function cannotStart(reason) {
  console.log(`browser test: Chromium could not start: ${reason}`);
  process.exit(1);
}

// ------------------------------------------------------------------ checks

let failures = 0;
let checkPrefix = ''; // said before each check's name: where the page came from, when not from disk

function assert(condition, message) {
  if (!condition) {
    throw new Error(message);
  }
}

function assertEqual(actual, expected, what) {
  if (actual !== expected) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

// One check: printed when it passes; a failure is printed and counted, and the run goes on.
async function check(name, body) {
  try {
    await body();
    console.log(`ok    ${checkPrefix}${name}`);
  } catch (error) {
    failures++;
    console.log(`FAIL  ${checkPrefix}${name}\n      ${String(error.message || error).split('\n').join('\n      ')}`);
  }
}

// ------------------------------------------------------------------ the native run

// Runs the native zendrel on `args` in a fresh folder holding `files`; returns its output and
// report, and in `written` each of the files named in `outputs` (null when it was not written).
// The arguments are the page's own command line, so both runs are the same run.
// Its console and standard error are read as `encoding` (Latin-1 unless said otherwise).
function runNative(native, args, files, encoding = 'latin1', outputs = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-'));
  try {
    for (const file of files) {
      fs.copyFileSync(file, path.join(dir, path.basename(file)));
    }
    const run = spawnSync(native, args, { cwd: dir, encoding, input: '', maxBuffer: 1 << 30 });
    const outfile = path.join(dir, 'outfile');
    const written = {};
    for (const name of outputs) {
      const file = path.join(dir, name);
      written[name] = fs.existsSync(file) ? fs.readFileSync(file) : null;
    }
    return {
      written,
      status: run.status,
      stdout: run.stdout,
      stderr: run.stderr,
      report: fs.existsSync(outfile) ? fs.readFileSync(outfile) : null
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The dump rows of a report, each as its words joined by one blank.
function dumpRows(report) {
  const lines = report.toString('latin1').split('\r\n');
  const start = lines.indexOf('Address      Contents') + 2;
  const end = lines.indexOf('', start);
  return lines.slice(start, end).map((line) => line.trim().split(/\s+/).join(' '));
}

// The --relocations lines of a console output.
function relocationLines(stdout) {
  return stdout.split('\n').filter((line) => /^\S+\s+\S+:\d+: [0-9A-F]+ [0-9A-F]{2} /.test(line));
}

// ------------------------------------------------------------------ the page

async function pageCommand(page) {
  const text = await page.textContent('#command');
  assert(text.startsWith('zendrel '), `the command line reads ${text}`);
  return text.slice('zendrel '.length).split(' ');
}

async function fileOrder(page) {
  return page.$$eval('#file-list li', (items) => items.map((item) => item.dataset.name));
}

async function setFiles(page, files) {
  while ((await page.$$('#file-list li .remove')).length > 0) {
    await page.click('#file-list li .remove');
  }
  await page.setInputFiles('#files', files);
  await page.waitForFunction((n) => document.querySelectorAll('#file-list li').length === n,
    files.length);
}

// Clicks Link and waits for the page to say the run is shown; returns the page's own time.
async function link(page) {
  const before = Number((await page.getAttribute('#results', 'data-run')) || 0);
  const started = performance.now();
  await page.click('#link');
  await page.waitForSelector(`#results[data-run="${before + 1}"]`, { timeout: 60000 });
  const outside = performance.now() - started;
  const inside = Number(await page.getAttribute('#results', 'data-link-ms'));
  return { inside, outside };
}

// The diagnostics as the page shows them, written out the way standard error has them: the text
// as rendered (innerText), so blanks the page's layout would run together count too.
async function shownDiagnostics(page) {
  return page.$$eval('#diagnostics li.diagnostic', (items) => items.map((item) => {
    const where = item.querySelector(':scope > .where').innerText;
    const source = item.querySelector(':scope > pre.source');
    return where + '\n' + (source ? source.innerText + '\n' : '');
  }).join(''));
}

// The memory map and the dump are drawn lazily: once their frame comes within two screens of the
// view, and again on the next animation frame after the selection, the zoom or the dump's scroll
// changes, each drawing replacing what the last one drew. A check that reads or points at one of
// them waits for it first: its frame in view, the part drawn, and two frames passed, so that a
// drawing asked for just before has been made.
const lazyParts = {
  map: { frame: '#memory-map-frame', drawn: '#memory-map' },
  dump: { frame: '#dump', drawn: '#dump .dump-row' }
};

async function afterTwoFrames(page) {
  await page.evaluate(() => new Promise((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
}

async function drawnPart(page, name, timeout = 15000) {
  const part = lazyParts[name];
  await page.locator(part.frame).scrollIntoViewIfNeeded({ timeout });
  await page.waitForSelector(part.drawn, { state: 'attached', timeout });
  await afterTwoFrames(page);
}

// Clicks SELECTOR, an element of a lazily drawn part, with the mouse where a user would: the
// middle of its box, once the part is drawn and the element is what the page has under that
// point (it or another pointing at the same address). Found and measured in one task, clicked
// by position, so that a drawing in between (which puts the same element in the same place)
// cannot leave the click a stale element.
async function clickDrawn(page, name, selector, timeout = 15000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    await drawnPart(page, name, Math.max(1000, deadline - Date.now()));
    const point = await page.evaluate((wanted) => {
      const node = document.querySelector(wanted);
      if (!node) {
        return null;
      }
      const box = node.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      const under = document.elementFromPoint(x, y);
      const goto = (element) => element && element.closest('[data-goto]');
      const same = under === node ||
        (goto(under) && goto(node) && goto(under).dataset.goto === goto(node).dataset.goto);
      return same ? { x, y } : null;
    }, selector);
    if (point) {
      await page.mouse.click(point.x, point.y);
      return;
    }
    assert(Date.now() < deadline, `${selector} was never drawn where it can be clicked`);
    await page.waitForTimeout(100);
  }
}

// Waits until `test` (run in the page with `arg`) holds, up to `timeout`; a check that then finds
// it does not hold says what it found instead of a time-out.
async function until(page, test, arg, timeout = 15000) {
  await page.waitForFunction(test, arg, { timeout }).catch(() => {});
}

async function saveReport(page, button = '#save') {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const saved = await download.path();
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(saved) };
}

// axe-core's rules (WCAG 2.x A and AA, and best practice) on the page as it stands: every
// violation, with where it is, makes the check fail.
const axeSource = fs.readFileSync(path.join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

async function accessibilityViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    await page.evaluate(axeSource);
  }
  const violations = await page.evaluate(async () => {
    // No preload: it would fetch the style sheets, which a page opened from disk may not.
    const found = await window.axe.run(document, { resultTypes: ['violations'], preload: false });
    return found.violations.map((v) => `${v.id} (${v.impact}): ${v.help}\n` + v.nodes.slice(0, 5)
      .map((n) => `  ${n.target.join(' ')}: ${n.failureSummary.split('\n').slice(1).join(' ')}`)
      .join('\n') + (v.nodes.length > 5 ? `\n  ... ${v.nodes.length} in all` : ''));
  });
  return violations;
}

async function checkAccessible(page, what) {
  await check(`accessibility: axe-core finds no violation on the ${what}`, async () => {
    const violations = await accessibilityViolations(page);
    assert(violations.length === 0, violations.join('\n'));
  });
}

// With --screenshots DIR: the whole page as it stands, as DIR/NAME (one viewport as high as the
// page, at the width given).
async function screenshot(page, options, name, width = 1280) {
  if (!options.screenshots) {
    return;
  }
  await page.setViewportSize({ width, height: 900 });
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  await page.setViewportSize({ width, height });
  fs.mkdirSync(options.screenshots, { recursive: true });
  await page.screenshot({ path: path.join(options.screenshots, name) });
  await page.setViewportSize({ width: 1280, height: 900 });
  console.log(`      screenshot written to ${path.join(options.screenshots, name)}`);
}

// ------------------------------------------------------------------ the runs

async function bundledExamples(page, options) {
  const main = path.join(examples, 'main.obj');
  const lib = path.join(examples, 'lib.obj');
  const extra = path.join(cases, 'truncated_text', 'in', 'prog.obj');

  await check('file list: chosen files are listed, reordered and removed', async () => {
    await setFiles(page, [lib, main, extra]);
    assertEqual((await fileOrder(page)).join(' '), 'lib.obj main.obj prog.obj', 'order as chosen');
    // From the keyboard: the focus stays with the file that moved.
    await page.focus('#file-list li[data-name="main.obj"] .move-up');
    await page.keyboard.press('Enter');
    assertEqual((await fileOrder(page)).join(' '), 'main.obj lib.obj prog.obj', 'after moving up');
    assertEqual(await page.evaluate(() => document.activeElement.closest('li').dataset.name),
      'main.obj', 'focus after moving');
    // Dragged onto the upper half of another file, a file goes before it; onto the lower, after.
    const box = await page.locator('#file-list li[data-name="main.obj"]').boundingBox();
    await page.dragAndDrop('#file-list li[data-name="prog.obj"] .file-name',
      '#file-list li[data-name="main.obj"]', { targetPosition: { x: 10, y: box.height * 0.25 } });
    assertEqual((await fileOrder(page)).join(' '), 'prog.obj main.obj lib.obj', 'after dragging up');
    await page.dragAndDrop('#file-list li[data-name="prog.obj"] .file-name',
      '#file-list li[data-name="main.obj"]', { targetPosition: { x: 10, y: box.height * 0.75 } });
    assertEqual((await fileOrder(page)).join(' '), 'main.obj prog.obj lib.obj', 'after dragging down');
    await page.click('#file-list li[data-name="prog.obj"] .remove');
    assertEqual((await fileOrder(page)).join(' '), 'main.obj lib.obj', 'after removing');
  });
  await page.fill('#address', '1000');
  await check('command line: the run the page will make', async () => {
    assertEqual(await page.textContent('#command'), 'zendrel main.obj lib.obj -a 1000', 'command');
  });

  const args = await pageCommand(page);
  const native = runNative(options.native, args, [main, lib]);
  const listing = runNative(options.native, args.concat(['--relocations']), [main, lib]);
  assertEqual(native.status, 0, 'native exit status');
  await link(page);

  await check('console: exactly what the command prints', async () => {
    assertEqual(await page.textContent('#console'), native.stdout, 'console');
  });

  await check('load map: the report\'s sections and symbols', async () => {
    const rows = await page.$$eval('#load-map tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent.trim()).join('|')));
    const expected = [
      'MAIN||1000|0010', '|RESULT|1007|', 'SUMTAB||1010|001F', 'DATA||102F|0015',
      '|TABLE|1032|', '|COUNT|103E|', '|ENDPTR|1041|'
    ];
    assertEqual(rows.join('\n'), expected.join('\n'), 'load map rows');
  });

  await check('memory map: blocks and symbol ticks in address order and to scale', async () => {
    await drawnPart(page, 'map');
    const blocks = await page.$$eval('#memory-map rect.block', (rects) => rects.map((r) => ({
      name: r.dataset.section, x: r.x.baseVal.value, width: r.width.baseVal.value,
      title: r.querySelector('title').textContent
    })));
    assertEqual(blocks.map((b) => b.name).join(' '), 'MAIN SUMTAB DATA', 'blocks');
    const lengths = [0x10, 0x1f, 0x15];
    const perByte = blocks[0].width / lengths[0];
    blocks.forEach((block, i) => {
      assert(Math.abs(block.width - lengths[i] * perByte) < 0.5,
        `${block.name} is ${block.width} wide, not ${lengths[i] * perByte}`);
      if (i > 0) {
        const previous = blocks[i - 1];
        assert(Math.abs(previous.x + previous.width - block.x) < 0.5,
          `${block.name} does not begin where ${previous.name} ends`);
      }
    });
    assert(blocks[0].title.includes('1000') && blocks[2].title.includes('1043'),
      `titles name the addresses: ${blocks[0].title} / ${blocks[2].title}`);
    const ticks = await page.$$eval('#memory-map line.symbol', (lines) => lines.map((l) => ({
      name: l.dataset.symbol, x: l.x1.baseVal.value, title: l.querySelector('title').textContent
    })));
    const symbols = [['RESULT', 0x1007, 'MAIN'], ['TABLE', 0x1032, 'DATA'], ['COUNT', 0x103e, 'DATA'],
      ['ENDPTR', 0x1041, 'DATA']];
    assertEqual(ticks.map((t) => t.name).join(' '), symbols.map((s) => s[0]).join(' '), 'ticks');
    symbols.forEach(([name, address, section], i) => {
      const x = blocks[0].x + (address - 0x1000) * perByte;
      assert(Math.abs(ticks[i].x - x) < 0.5, `${name} tick at ${ticks[i].x}, not ${x}`);
      const hex = address.toString(16).toUpperCase();
      assertEqual(ticks[i].title, `${name} ${hex} in ${section}`, `${name} title`);
    });
  });

  await check('memory map: reserved space hatched where the report has ..', async () => {
    await drawnPart(page, 'map');
    const reserved = await page.$$eval('#memory-map rect.reserved', (rects) => rects.map((r) => ({
      at: r.dataset.goto, fill: r.getAttribute('fill'),
      patterned: !!document.querySelector(r.getAttribute('fill').replace(/^url\((.*)\)$/, '$1'))
    })));
    assertEqual(reserved.map((r) => r.at).join(' '), '1007 102F', 'reserved runs');
    assert(reserved.every((r) => r.patterned), 'each reserved run is filled with a pattern');
  });

  await check('memory map: round axis labels, section starts, symbol names, no label on hatching', async () => {
    await drawnPart(page, 'map');
    const map = await page.evaluate(() => {
      const box = (node) => { const b = node.getBoundingClientRect(); return [b.left, b.right, b.top, b.bottom]; };
      return {
        axis: [...document.querySelectorAll('#memory-map .axis-label')].map((t) => parseInt(t.textContent, 16)),
        starts: [...document.querySelectorAll('#memory-map .start-label')].map((t) => t.textContent),
        names: [...document.querySelectorAll('#memory-map .symbol-name')].map((t) => t.textContent),
        labels: [...document.querySelectorAll('#memory-map .block-label')].map(box),
        hatched: [...document.querySelectorAll('#memory-map rect.reserved')].map(box),
        labelColour: [...document.querySelectorAll('#memory-map .block-label')].map((t) =>
          [getComputedStyle(t).fill, getComputedStyle(t).stroke])
      };
    });
    assert(map.axis.length >= 3, `axis labels ${map.axis}`);
    const step = map.axis[1] - map.axis[0];
    assert(/^(1|2|4|8)0*$/.test(step.toString(16)), `the axis step ${step.toString(16)} is not round`);
    map.axis.forEach((at, i) => {
      assertEqual(at % step, 0, `axis label ${at.toString(16)} a multiple of the step`);
      assert(i === 0 || at - map.axis[i - 1] === step, 'evenly spaced');
    });
    assertEqual(map.starts.join(' '), '1000 1010 102F', 'section starts');
    assertEqual(map.names.join(' '), 'RESULT TABLE COUNT ENDPTR', 'symbol names');
    assertEqual(map.labels.length, 3, 'a name on each block');
    for (const label of map.labels) {
      for (const run of map.hatched) {
        assert(label[1] <= run[0] || label[0] >= run[1], `a label ${label} over hatching ${run}`);
      }
    }
    // The labels are dark on a white halo, whatever the section's colour.
    assert(map.labelColour.every(([fill, stroke]) => fill === 'rgb(29, 35, 42)' &&
      stroke === 'rgb(255, 255, 255)'), JSON.stringify(map.labelColour));
  });

  await check('dump: rows as the report has them', async () => {
    await drawnPart(page, 'dump');
    const rows = await page.$$eval('#dump .dump-row', (divs) =>
      divs.map((div) => div.textContent.trim().split(/\s+/).join(' ')));
    assertEqual(rows.join('\n'), dumpRows(native.report).join('\n'), 'dump rows');
  });

  await check('dump: each byte coloured by its section, xx by none', async () => {
    await drawnPart(page, 'dump');
    const sections = [['MAIN', 0x1000, 0x1010], ['SUMTAB', 0x1010, 0x102f], ['DATA', 0x102f, 0x1044]];
    const cells = await page.$$eval('#dump .cell', (spans) => spans.map((s) => ({
      address: parseInt(s.dataset.address, 16), text: s.textContent,
      background: getComputedStyle(s).backgroundColor
    })));
    const colours = new Map(); // section name (or 'outside') -> background
    for (const cell of cells) {
      const section = sections.find(([, from, to]) => cell.address >= from && cell.address < to);
      const owner = section ? section[0] : 'outside';
      assertEqual(cell.text === 'xx', owner === 'outside', `xx at ${cell.address.toString(16)}`);
      if (!colours.has(owner)) {
        colours.set(owner, cell.background);
      }
      assertEqual(cell.background, colours.get(owner), `colour of ${cell.address.toString(16)} (${owner})`);
    }
    assertEqual(new Set(colours.values()).size, 4, 'three sections and the outside, four colours');
  });

  await check('dump: every field a modification record changed is outlined, with its record', async () => {
    await drawnPart(page, 'dump');
    const lines = relocationLines(listing.stdout);
    assert(lines.length === 8, `the native listing has 8 lines: ${listing.stdout}`);
    // The records' lines come after the result; until then a record shows as FILE:LINE.
    await page.waitForSelector('#results[data-texts="ready"]', { state: 'attached' });
    const fields = await page.$$eval('#dump .cell.field', (spans) =>
      Object.fromEntries(spans.map((s) => [s.dataset.address, s.title])));
    const expected = {};
    for (const line of lines) {
      const [, address, halfBytes] = /: ([0-9A-F]+) ([0-9A-F]{2}) /.exec(line);
      for (let b = 0; b < Math.ceil(parseInt(halfBytes, 16) / 2); b++) {
        const at = (parseInt(address, 16) + b).toString(16).toUpperCase().padStart(4, '0');
        (expected[at] = expected[at] || []).push(line);
      }
    }
    assertEqual(Object.keys(fields).sort().join(' '), Object.keys(expected).sort().join(' '),
      'outlined bytes');
    for (const [at, records] of Object.entries(expected)) {
      assertEqual(fields[at], records.join('\n'), `title of ${at}`);
    }
  });

  await check('dump: pointing at a field says what changed it', async () => {
    await page.hover('#dump .cell[data-address="1001"]');
    await until(page, () => document.getElementById('dump-detail').textContent.startsWith('1001:'));
    const detail = await page.textContent('#dump-detail');
    assert(detail.startsWith('1001: 10, in MAIN') && detail.includes('+SUMTAB 1010: 00000 -> 01010'),
      `detail reads ${detail}`);
  });

  await checkAccessible(page, 'linked page');

  await check('dump: a column header, +0 to +F over the bytes', async () => {
    await drawnPart(page, 'dump');
    const head = await page.$$eval('#dump .dump-head > :not(.gap)', (spans) => spans.map((s) => s.textContent));
    assertEqual(head.join(' '), 'Address +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F', 'header');
    // Each +N stands over its column's bytes.
    const [over, under] = await page.evaluate(() => [
      document.querySelectorAll('#dump .dump-head .head-cell')[13].getBoundingClientRect().left,
      document.querySelector('#dump .cell[data-address="100D"]').getBoundingClientRect().left]);
    assert(Math.abs(over - under) < 1, `+D at ${over}, 100D at ${under}`);
  });

  await check('dump: the arrow keys move a cursor, Tab leaves the dump', async () => {
    await page.focus('#dump-goto-button');
    await page.keyboard.press('Tab');
    assertEqual(await page.evaluate(() => document.activeElement.id), 'dump', 'Tab reaches the dump');
    // The cursor's address; given one, whether the cursor is there.
    const cursorAt = (want) => {
      const dump = document.getElementById('dump');
      const cell = document.getElementById(dump.getAttribute('aria-activedescendant'));
      const at = cell && cell.classList.contains('cursor') ? cell.dataset.address : null;
      return want === undefined ? at : at === want;
    };
    // A row the cursor comes to is drawn on a later frame: each move waits for the cursor there.
    const cursor = async (expected) => {
      await until(page, cursorAt, expected, 5000);
      return page.evaluate(cursorAt);
    };
    assertEqual(await cursor('1000'), '1000', 'the cursor begins at the load address');
    const moves = [['ArrowRight', '1001'], ['ArrowDown', '1011'], ['ArrowLeft', '1010'],
      ['ArrowUp', '1000'], ['ArrowUp', '0FF0'], ['ArrowUp', '0FF0'], ['End', '0FFF'],
      ['ArrowRight', '1000'], ['Home', '1000'], ['ArrowLeft', '0FFF'], ['Control+End', '105F'],
      ['ArrowDown', '105F'], ['Control+Home', '0FF0'], ['n', '1001'], ['n', '100A'], ['n', '100D'], ['p', '100A'], ['p', '1001']];
    for (const [key, expected] of moves) {
      await page.keyboard.press(key);
      assertEqual(await cursor(expected), expected, `cursor after ${key}`);
    }
    assert((await page.textContent('#dump-detail')).startsWith('1001: 10, in MAIN'), 'detail follows');
    // The cursor's ring: all four edges, 3:1 or more against the ground it stands on.
    const ring = await page.$eval('#dump-cursor', (cell) => {
      const style = getComputedStyle(cell);
      return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), colour: style.outlineColor };
    });
    assert(ring.style === 'solid' && ring.width >= 2, `cursor ring ${JSON.stringify(ring)}`);
    // 3:1 or more against every ground a cursor or a focused control stands on: the page, each
    // section's colour in the dump, the panel behind buttons.
    const grounds = await page.evaluate(() => {
      const probe = document.createElement('span');
      document.body.appendChild(probe);
      const colours = ['s0', 's1', 's2', 's3', 's4', 's5', 's6', 's7'].map((s) => {
        probe.className = s;
        probe.style.background = 'var(--sec-bg)';
        return getComputedStyle(probe).backgroundColor;
      });
      probe.remove();
      const focused = document.createElement('button');
      document.body.appendChild(focused);
      focused.focus({ focusVisible: true });
      const focusRing = getComputedStyle(focused).outlineColor;
      focused.remove();
      return { colours: colours.concat(['rgb(255, 255, 255)', 'rgb(244, 246, 248)']), focusRing };
    });
    const luminance = (rgb) => {
      const [r, g, b] = rgb.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((c) => {
        const v = c / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const contrast = (a, b) => {
      const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (hi + 0.05) / (lo + 0.05);
    };
    assertEqual(grounds.focusRing, ring.colour, 'a focused button\'s ring is the page\'s focus colour');
    for (const ground of grounds.colours) {
      for (const [what, colour] of [['cursor', ring.colour], ['focus ring', grounds.focusRing]]) {
        const ratio = contrast(colour, ground);
        assert(ratio >= 3, `${what} ${colour} on ${ground}: ${ratio.toFixed(2)}:1`);
      }
    }
    await page.keyboard.press('Tab');
    const after = await page.evaluate(() => document.activeElement.closest('#dump') === null);
    assert(after, 'Tab leaves the dump');
  });

  await check('memory map: the selection shared with the dump and the load map', async () => {
    // The hit line over a tick is transparent and one point wide: clicked where it is drawn.
    await clickDrawn(page, 'map', '#memory-map line.symbol-hit[data-goto="103E"]');
    assertEqual(await page.getAttribute('#dump-cursor', 'data-address'), '103E', 'the dump\'s cursor');
    assertEqual(await page.getAttribute('#load-map tr.selected', 'data-symbol'), 'COUNT', 'load map row');
    // The map is drawn again on the next frame.
    const mark = (at) => page.waitForSelector(`#memory-map .selected[data-address="${at}"]`, { timeout: 15000 })
      .then(() => at, () => 'none');
    assertEqual(await mark('103E'), '103E', 'map mark');
    await page.click('#load-map tr[data-section="SUMTAB"] a.goto');
    assertEqual(await page.getAttribute('#dump-cursor', 'data-address'), '1010', 'cursor from the load map');
    assertEqual(await mark('1010'), '1010', 'map mark');
    await page.focus('#dump');
    await page.keyboard.press('ArrowRight');
    assertEqual(await mark('1011'), '1011', 'map follows');
    assertEqual(await page.getAttribute('#load-map tr.selected', 'data-section'), 'SUMTAB', 'load map follows');
  });

  await check('save: the report downloads as outfile, byte for byte the native one', async () => {
    const saved = await saveReport(page);
    assertEqual(saved.name, 'outfile', 'file name');
    assert(saved.bytes.equals(native.report),
      `saved ${saved.bytes.length} bytes, the native report has ${native.report.length}`);
  });

  await check('--relocations: the command line and the console list every record applied', async () => {
    await page.check('#relocations');
    const withListing = await pageCommand(page);
    assertEqual(withListing.join(' '), 'main.obj lib.obj -a 1000 --relocations', 'command');
    await link(page);
    assertEqual(await page.textContent('#console'), listing.stdout, 'console');
    await page.uncheck('#relocations');
    await link(page);
  });

  if (options.screenshot) {
    // The whole page in one viewport (a full-page shot would resize it under the pointer), with
    // the pointer on a field that two records changed.
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    await page.setViewportSize({ width: 1280, height });
    await page.hover('#dump .cell[data-address="100D"]');
    fs.mkdirSync(path.dirname(options.screenshot), { recursive: true });
    await page.screenshot({ path: options.screenshot });
    await page.setViewportSize({ width: 1280, height: 900 });
    console.log(`      screenshot written to ${options.screenshot}`);
  }
}

// At 390 px wide (a phone): nothing but the dump's own scroller wider than the page, the dump
// saying that it scrolls, the map's text at its size, option names unbroken.
async function phoneWidth(page, options) {
  await page.setViewportSize({ width: 390, height: 844 });
  try {
    await page.check('#relocations');
    await link(page);
    await check('390 px wide: no horizontal overflow but the dump\'s own scroller', async () => {
      // The dump's rows are laid out, and it says whether it scrolls, once it is near the screen
      // (waited for: the run view above it may keep it far from the screen until scrolled to).
      await drawnPart(page, 'dump');
      await page.waitForFunction(() => !document.getElementById('dump-scroll-hint').hidden,
        undefined, { timeout: 5000 }).catch(() => {});
      const layout = await page.evaluate(() => {
        const width = document.documentElement.clientWidth;
        const over = [...document.querySelectorAll('body *')].filter((node) => {
          if (node.closest('#dump') || node.closest('[hidden]')) {
            return false;
          }
          const box = node.getBoundingClientRect();
          return box.width > 0 && box.right > width + 0.5;
        }).map((node) => `${node.tagName.toLowerCase()}${node.id ? '#' + node.id : ''}.${node.className}`);
        const dump = document.getElementById('dump');
        return {
          width, scrollWidth: document.documentElement.scrollWidth, over: over.slice(0, 8),
          dumpRight: dump.getBoundingClientRect().right, dumpScrolls: dump.scrollWidth > dump.clientWidth,
          hint: !document.getElementById('dump-scroll-hint').hidden
        };
      });
      assertEqual(layout.scrollWidth, layout.width, `page width (${layout.over.join(', ')})`);
      assert(layout.over.length === 0, `past the right edge: ${layout.over.join(', ')}`);
      assert(layout.dumpRight <= layout.width, `the dump ends at ${layout.dumpRight}`);
      assert(layout.dumpScrolls && layout.hint, 'the dump scrolls sideways and says so');
      // The last column can be scrolled to.
      await drawnPart(page, 'dump');
      await page.$eval('#dump', (dump) => { dump.scrollLeft = dump.scrollWidth; });
      const last = await page.$eval('#dump .cell[data-address="100F"]', (cell) => {
        const box = cell.getBoundingClientRect();
        return box.right <= document.getElementById('dump').getBoundingClientRect().right;
      });
      assert(last, 'the fourth column comes into view');
    });
    await check('390 px wide: the memory map\'s text at its size, option names unbroken', async () => {
      await drawnPart(page, 'map');
      const sizes = await page.$$eval('#memory-map text', (texts) => texts.map((t) =>
        t.getBoundingClientRect().height));
      assert(sizes.length > 0 && sizes.every((h) => h >= 11), `map text heights ${sizes.join(' ')}`);
      const pieces = await page.$$eval('label code', (codes) => codes.map((c) => c.getClientRects().length));
      assert(pieces.every((n) => n === 1), `an option name broken across lines: ${pieces.join(' ')}`);
    });
    await checkAccessible(page, 'page at 390 px');
    await screenshot(page, options, 'web-phone.png', 390);
  } finally {
    await page.uncheck('#relocations');
    await page.setViewportSize({ width: 1280, height: 900 });
  }
}

// The start address: refused while it is no hex number, asked for when empty; and a result
// marked out of date as soon as anything it was made from changes.
async function startAddress(page, options) {
  const main = path.join(examples, 'main.obj');
  const lib = path.join(examples, 'lib.obj');
  await setFiles(page, [main, lib]);
  await check('start address: Link refused, with the reason, while it is no hex number', async () => {
    for (const [typed, usable] of [['zz', false], ['10zz', false], ['0x', false], ['1 0', false],
      ['-', false], ['1000', true], [' 0x1a2B ', true], ['+1000', true], ['', true]]) {
      await page.fill('#address', typed);
      assertEqual(await page.isDisabled('#link'), !usable, `Link disabled for '${typed}'`);
      assertEqual(await page.isVisible('#address-error'), !usable, `reason shown for '${typed}'`);
      assertEqual(await page.getAttribute('#address', 'aria-invalid'), String(!usable),
        `aria-invalid for '${typed}'`);
      if (!usable) {
        assert((await page.textContent('#link-reason')).includes('not a hex number'),
          `the reason beside Link for '${typed}'`);
      }
    }
    // Enter in the field does not run it either.
    const runs = await page.getAttribute('#results', 'data-run');
    await page.fill('#address', 'zz');
    await page.press('#address', 'Enter');
    await page.waitForTimeout(200);
    assertEqual(await page.getAttribute('#results', 'data-run'), runs, 'runs after Enter on zz');
  });

  await check('start address: empty means the command asks, and the page says it uses 0', async () => {
    await page.fill('#address', '');
    assertEqual(await page.textContent('#command'), 'zendrel main.obj lib.obj', 'command');
    assert(await page.isVisible('#address-ask'), 'the page says what it will use');
    assert((await page.textContent('#address-ask')).includes('0'), 'it names 0');
    const native = runNative(options.native, await pageCommand(page), [main, lib]);
    await link(page);
    assertEqual(await page.textContent('#console'), native.stdout, 'console');
    assert(native.stdout.includes('Please Specify (in hex): Using starting address: 0'),
      `the native run asked: ${native.stdout}`);
  });

  await check('out of date: any change marks the result at once', async () => {
    await page.fill('#address', '1000');
    await link(page);
    assertEqual(await page.getAttribute('#results', 'data-stale'), null, 'fresh after a link');
    const changes = [
      ['address', () => page.fill('#address', '2000'), () => page.fill('#address', '1000')],
      ['--relocations', () => page.check('#relocations'), () => page.uncheck('#relocations')],
      ['-w', () => page.check('#no-warnings'), () => page.uncheck('#no-warnings')],
      ['order', () => page.click('#file-list li[data-name="lib.obj"] .move-up'),
        () => page.click('#file-list li[data-name="lib.obj"] .move-down')],
      ['a file removed', () => page.click('#file-list li[data-name="lib.obj"] .remove'),
        () => page.setInputFiles('#files', [lib])]
    ];
    for (const [what, change, undo] of changes) {
      await change();
      assertEqual(await page.getAttribute('#results', 'data-stale'), 'true', `stale after ${what}`);
      assert(await page.isVisible('#stale-note'), `the note after ${what}`);
      await undo();
      // Undone, the command line is the one shown again; a file chosen anew may hold other bytes.
      assertEqual(await page.getAttribute('#results', 'data-stale'),
        what === 'a file removed' ? 'true' : null, `stale after undoing ${what}`);
      await link(page);
    }
    // The same name chosen again with other bytes is another file.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-stale-'));
    try {
      fs.copyFileSync(lib, path.join(dir, 'lib.obj'));
      await page.click('#file-list li[data-name="lib.obj"] .remove');
      await page.setInputFiles('#files', [path.join(dir, 'lib.obj')]);
      assertEqual(await page.getAttribute('#results', 'data-stale'), 'true', 'stale after a new lib.obj');
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  await check('out of date: a quick run links again by itself, so the result matches', async () => {
    await page.fill('#address', '1000');
    await link(page);
    await page.check('#auto-link');
    const before = Number(await page.getAttribute('#results', 'data-run'));
    await page.fill('#address', '2000');
    await page.waitForSelector(`#results[data-run="${before + 1}"]:not([data-stale])`);
    assertEqual(await page.textContent('#command'), 'zendrel main.obj lib.obj -a 2000', 'command');
    assertEqual(await page.textContent('#load-map tbody tr:first-child a.goto'), '2000', 'map start');
    assert((await page.textContent('#console')).includes('Using starting address: 2000'), 'console');
    // A bad address links nothing and leaves the result marked.
    await page.fill('#address', 'zz');
    await page.waitForTimeout(600);
    assertEqual(Number(await page.getAttribute('#results', 'data-run')), before + 1, 'runs on zz');
    assertEqual(await page.getAttribute('#results', 'data-stale'), 'true', 'stale on zz');
    await page.uncheck('#auto-link');
    await page.fill('#address', '1000');
  });
}

// Runs that fail, and one that warns: the page's diagnostics must read as the native
// standard error does, source lines and carets included.
const diagnosticRuns = [
  { name: 'unresolved external symbol', files: [path.join(examples, 'main.obj')], address: '1000' },
  { name: 'truncated text record', files: [path.join(cases, 'truncated_text', 'in', 'prog.obj')] },
  { name: 'duplicate defined symbol', files: [path.join(cases, 'duplicate_defined_symbol', 'in', 'prog.obj')] },
  { name: 'two files, the second unresolved',
    files: ['a.obj', 'b.obj'].map((f) => path.join(cases, 'unresolved_external_symbol', 'in', f)) },
  { name: 'warnings on a run that succeeds', files: [path.join(cases, 'warnings_table', 'in', 'w.obj')] },
  { name: 'warnings silenced by -w', files: [path.join(cases, 'warnings_table', 'in', 'w.obj')],
    noWarnings: true },
  { name: 'a note whose name has blanks in it',
    files: [path.join(cases, 'modification_outside_section', 'in', 'prog.obj')] },
  { name: 'a file named twice is read twice',
    files: [path.join(examples, 'main.obj'), path.join(examples, 'main.obj')] }
];

async function diagnostics(page, options) {
  for (const run of diagnosticRuns) {
    await check(`diagnostics: ${run.name}`, async () => {
      await setFiles(page, run.files);
      await page.fill('#address', run.address || '0');
      await page.setChecked('#no-warnings', !!run.noWarnings);
      const native = runNative(options.native, await pageCommand(page), run.files);
      if (run.noWarnings) {
        assert(native.status === 0 && native.stderr === '',
          `-w: the run is quiet, but it printed ${native.stdout}${native.stderr}`);
      }
      await link(page);
      assertEqual(await page.textContent('#console'), native.stdout, 'console');
      assertEqual(await page.getAttribute('#results', 'data-status'), String(native.status), 'status');
      assertEqual(await shownDiagnostics(page), native.stderr, 'diagnostics as shown');
      assertEqual(await page.isVisible('#save'), native.report !== null, 'Save report offered');
      assertEqual(await page.isVisible('#diagnostics'), native.stderr !== '', 'diagnostics shown');
    });
  }
  await page.uncheck('#no-warnings');

  await check('diagnostics: the column is marked in the record', async () => {
    await setFiles(page, [path.join(examples, 'main.obj')]);
    await page.fill('#address', '1000');
    await link(page);
    const shown = await page.$eval('#diagnostics > li', (li) => ({
      severity: li.dataset.severity,
      location: li.querySelector('.location').textContent,
      message: li.querySelector('.message').textContent,
      column: li.querySelector(':scope > pre.source mark').dataset.column,
      marked: li.querySelector(':scope > pre.source mark').textContent,
      note: li.querySelector('.notes > li .location').textContent,
      noteMarked: li.querySelector('.notes > li mark').textContent
    }));
    assertEqual(shown.severity, 'error', 'severity');
    assertEqual(shown.location, 'main.obj:6:11', 'location');
    assert(shown.message.startsWith("Unresolved External Symbol 'SUMTAB'"), `message ${shown.message}`);
    assertEqual(`${shown.column}:${shown.marked}`, '11:0', 'marked column');
    // The first note is where the name is written: the refer record's entry.
    assertEqual(`${shown.note}:${shown.noteMarked}`, 'main.obj:3:4:S', 'the note and its mark');
    assert(await page.isHidden('#load-map'), 'no load map for a failed run');
  });
  await screenshot(page, options, 'web-failing.png');
  await checkAccessible(page, 'failing page');

  await check('diagnostics: each part its own colour, as on a terminal', async () => {
    const colours = await page.$eval('#diagnostics > li', (li) => {
      const colour = (selector) => getComputedStyle(li.querySelector(selector)).color;
      return {
        location: colour(':scope > .where .location'),
        severity: colour(':scope > .where .severity'),
        message: colour(':scope > .where .message'),
        quoted: getComputedStyle(li.querySelector(':scope > pre.source')).color,
        caret: colour(':scope > pre.source .caret'),
        noteSeverity: colour('.notes .severity')
      };
    });
    const parts = Object.entries(colours);
    for (const [name, colour] of parts) {
      for (const [other, otherColour] of parts) {
        if (name < other && !(['message', 'quoted'].includes(name) && ['message', 'quoted'].includes(other))) {
          assert(colour !== otherColour, `${name} and ${other} are both ${colour}`);
        }
      }
    }
    assertEqual(colours.message, colours.quoted, 'the message and the record in the text colour');
    assertEqual(colours.message, 'rgb(29, 35, 42)', 'an error\'s message is not red');
  });
}

// The file list beyond choosing: names that clash, and files dropped on the page.
async function fileList(page) {
  await check('file list: two different files of one name are flagged as added, and not run', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-names-'));
    try {
      const other = path.join(dir, 'main.obj');
      fs.copyFileSync(path.join(examples, 'lib.obj'), other);
      await setFiles(page, [path.join(examples, 'main.obj'), path.join(examples, 'lib.obj')]);
      // The same file twice is no clash: the command reads a name given twice twice.
      await page.setInputFiles('#files', [path.join(examples, 'lib.obj')]);
      await page.waitForSelector('#file-list li:nth-child(3)');
      assertEqual(await page.$$eval('#file-list li[data-duplicate]', (items) => items.length), 0,
        'the same bytes under the same name');
      await page.setInputFiles('#files', [other]);
      await page.waitForSelector('#file-list li:nth-child(4)');
      const runs = await page.getAttribute('#results', 'data-run');
      const flagged = await page.$$eval('#file-list li[data-duplicate]', (items) =>
        items.map((item) => item.dataset.name + ' ' + item.querySelector('.duplicate-mark').textContent));
      assertEqual(flagged.join(' / '), 'main.obj another file has this name / main.obj another ' +
        'file has this name', 'both files of the name flagged');
      const status = await page.textContent('#status');
      assert(status.includes('Two different files are named main.obj'), `status reads ${status}`);
      assert(await page.isDisabled('#link'), 'Link is refused');
      assert((await page.textContent('#link-reason')).includes('main.obj'), 'the reason beside Link');
      assertEqual(await page.getAttribute('#results', 'data-run'), runs, 'runs');
      // Removing one of them clears the flags.
      await page.click('#file-list li:nth-child(4) .remove');
      assertEqual(await page.$$eval('#file-list li[data-duplicate]', (items) => items.length), 0,
        'flags after removing one');
      assert(await page.isHidden('#duplicate-note'), 'the note goes');
      assert(!(await page.isDisabled('#link')), 'Link is offered again');
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  await check('file list: Remove all empties it in one click, the focus on the file chooser', async () => {
    await page.setInputFiles('#files', [path.join(examples, 'main.obj'), path.join(examples, 'lib.obj')]);
    await page.waitForFunction(() => document.querySelectorAll('#file-list li').length >= 2);
    await page.click('#remove-all');
    assertEqual(await page.$$eval('#file-list li', (items) => items.length), 0, 'files left');
    assert(await page.isVisible('#no-files') && await page.isHidden('#remove-all'), 'the empty list');
    assert(await page.isDisabled('#link'), 'Link is refused');
    assertEqual(await page.evaluate(() => document.activeElement.id), 'files', 'focus');
  });

  await check('file list: dropped files are added after the chosen ones', async () => {
    await setFiles(page, [path.join(examples, 'main.obj')]);
    const lib = fs.readFileSync(path.join(examples, 'lib.obj')).toString('latin1');
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], 'lib.obj'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, lib);
    await page.waitForSelector('#file-list li:nth-child(2)');
    assertEqual((await fileOrder(page)).join(' '), 'main.obj lib.obj', 'order');
    assertEqual(await page.textContent('#file-list li:nth-child(2) .file-size'),
      `${lib.length} bytes`, 'size of the dropped file');
  });
}

// Files marked as a library (-l) or a commands file (-c) go on the command line so, in the
// list's order, and the run is the command's; the other outputs asked for download byte for
// byte as the command writes them, and one the run refuses is not offered.
async function librariesAndOutputs(page, options) {
  const shown = async (native) => {
    assertEqual(await page.textContent('#console'), native.stdout, 'console');
    assertEqual(await page.getAttribute('#results', 'data-status'), String(native.status), 'status');
    assertEqual(await page.textContent('#errors'), native.stderr, 'standard error');
    assertEqual(await shownDiagnostics(page), native.stderr, 'diagnostics as shown');
    if (native.report !== null) {
      const saved = await saveReport(page);
      assert(saved.bytes.equals(native.report), `saved report: ${saved.bytes.toString('latin1')}`);
    } else {
      assert(!(await page.isVisible('#save')), 'Save report offered by a run that wrote none');
    }
  };
  const role = (name, value) =>
    page.selectOption(`#file-list li[data-name="${name}"] select.role`, value);

  await check('libraries: a file marked a library is given as -l NAME, in the order listed', async () => {
    const dir = path.join(cases, 'library_loads_only_needed_sections', 'in');
    const files = ['lib.obj', 'main.obj'].map((f) => path.join(dir, f));
    await setFiles(page, files);
    await page.fill('#address', '0');
    await link(page);
    await role('lib.obj', 'library');
    assertEqual(await page.getAttribute('#file-list li[data-name="lib.obj"]', 'data-role'),
      'library', 'data-role');
    assertEqual(await page.getAttribute('#results', 'data-stale'), 'true', 'stale once marked');
    assertEqual(await page.textContent('#command'), 'zendrel -l lib.obj main.obj -a 0', 'command');
    await page.click('#file-list li[data-name="lib.obj"] .move-down');
    assertEqual(await page.textContent('#command'), 'zendrel main.obj -l lib.obj -a 0',
      'command after a move');
    assertEqual(await page.inputValue('#file-list li[data-name="lib.obj"] select.role'),
      'library', 'the mark moves with the file');
    const native = runNative(options.native, await pageCommand(page), files);
    assertEqual(native.status, 0, 'native exit status');
    await link(page);
    await shown(native);
    // An object program whose name begins with '-' comes after '--', the library before it.
    const dashed = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-dashed-'));
    try {
      const renamed = [path.join(dir, 'lib.obj'), path.join(dashed, '-main.obj')];
      fs.copyFileSync(path.join(dir, 'main.obj'), renamed[1]);
      await setFiles(page, renamed);
      await role('lib.obj', 'library');
      assertEqual(await page.textContent('#command'), 'zendrel -a 0 -l lib.obj -- -main.obj',
        'command with a name that begins with -');
      const again = runNative(options.native, await pageCommand(page), renamed);
      assertEqual(again.status, 0, `native exit status: ${again.stdout}`);
      await link(page);
      await shown(again);
    } finally {
      fs.rmSync(dashed, { recursive: true, force: true });
    }
  });

  await check('libraries: a commands file is given as -c NAME, and the run is the command\'s', async () => {
    const dir = path.join(cases, 'commands_include_delete_nocall_change', 'in');
    const files = ['main.obj', 'lib.obj', 'cmds.txt'].map((f) => path.join(dir, f));
    await setFiles(page, files);
    await role('lib.obj', 'library');
    await role('cmds.txt', 'commands');
    assertEqual(await page.textContent('#command'), 'zendrel main.obj -l lib.obj -c cmds.txt -a 0',
      'command');
    const native = runNative(options.native, await pageCommand(page), files);
    assertEqual(native.status, 0, `native exit status: ${native.stdout}`);
    await link(page);
    await shown(native);
    // Given back as an object program, the same file is read as one: another run.
    await role('cmds.txt', 'object');
    assertEqual(await page.getAttribute('#results', 'data-stale'), 'true', 'stale once unmarked');
    assertEqual(await page.textContent('#command'), 'zendrel main.obj -l lib.obj cmds.txt -a 0',
      'command unmarked');
    const unmarked = runNative(options.native, await pageCommand(page), files);
    await link(page);
    await shown(unmarked);
  });

  const outputs = [
    ['#emit-object', '#save-object', '--emit-object', 'absolute.obj'],
    ['#emit-relocatable', '#save-relocatable', '--emit-relocatable', 'relocatable.obj'],
    ['#emit-json', '#save-json', '--json', 'run.json']
  ];
  await check('outputs: each one asked for downloads as the command writes it', async () => {
    const files = ['main.obj', 'lib.obj'].map((f) => path.join(examples, f));
    await setFiles(page, files);
    await page.fill('#address', '1000');
    await link(page);
    for (const [box] of outputs) {
      await page.check(box);
      assertEqual(await page.getAttribute('#results', 'data-stale'), 'true', `stale after ${box}`);
    }
    assertEqual(await page.textContent('#command'), 'zendrel main.obj lib.obj -a 1000 ' +
      outputs.map(([, , option, name]) => `${option} ${name}`).join(' '), 'command');
    const native = runNative(options.native, await pageCommand(page), files, 'latin1',
      outputs.map(([, , , name]) => name));
    assertEqual(native.status, 0, 'native exit status');
    await link(page);
    await shown(native);
    for (const [, button, , name] of outputs) {
      assert(native.written[name] !== null, `the command wrote no ${name}`);
      assert(await page.isVisible(button), `${button} offered`);
      const saved = await saveReport(page, button);
      assertEqual(saved.name, name, `${button}: file name`);
      assert(saved.bytes.equals(native.written[name]),
        `${name}: saved ${saved.bytes.length} bytes, the command wrote ${native.written[name].length}`);
    }
    // Asked for one alone, the others are not offered.
    await page.uncheck('#emit-object');
    await page.uncheck('#emit-json');
    await link(page);
    assertEqual(await page.isVisible('#save-object'), false, 'absolute.obj no longer offered');
    assertEqual(await page.isVisible('#save-json'), false, 'run.json no longer offered');
    assert(await page.isVisible('#save-relocatable'), 'relocatable.obj offered');
  });

  await check('outputs: a relocatable program the run refuses is not offered, and it says why', async () => {
    const files = [path.join(cases, 'relocatable_fields_overlap', 'in', 'prog.obj')];
    await setFiles(page, files);
    await page.fill('#address', '1000');
    assertEqual(await page.textContent('#command'),
      'zendrel prog.obj -a 1000 --emit-relocatable relocatable.obj', 'command');
    const native = runNative(options.native, await pageCommand(page), files, 'latin1',
      ['relocatable.obj']);
    assertEqual(native.status, 1, 'native exit status');
    assertEqual(native.written['relocatable.obj'], null, 'the command wrote relocatable.obj');
    await link(page);
    await shown(native);
    assertEqual(await page.isVisible('#save-relocatable'), false, 'relocatable.obj offered');
    // The absolute program of the same run is written.
    await page.uncheck('#emit-relocatable');
    await page.check('#emit-object');
    const absolute = runNative(options.native, await pageCommand(page), files, 'latin1',
      ['absolute.obj']);
    await link(page);
    await shown(absolute);
    const saved = await saveReport(page, '#save-object');
    assert(saved.bytes.equals(absolute.written['absolute.obj']), 'absolute.obj byte for byte');
  });
  await checkAccessible(page, 'page with the outputs offered');
  await page.uncheck('#emit-object');
}

// A section and a symbol whose names hold a byte that is no UTF-8 (E9): the report must still
// be saved byte for byte, not re-encoded as text.
async function bytesNotText(page, options) {
  await check('save: a report holding bytes that are not UTF-8 is saved byte for byte', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-latin1-'));
    try {
      const file = path.join(dir, 'latin1.obj');
      fs.writeFileSync(file, Buffer.from('HPRG\xe9  000000000003\nDSYM\xe9  000001\n' +
        'T00000003AABBCC\nE000000\n', 'latin1'));
      await setFiles(page, [file]);
      await page.fill('#address', '0');
      const native = runNative(options.native, await pageCommand(page), [file]);
      assertEqual(native.status, 0, 'native exit status');
      await link(page);
      const saved = await saveReport(page);
      assert(saved.bytes.equals(native.report), `saved ${saved.bytes.toString('latin1')}`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

// Names and records holding escape sequences, C1 and UTF-8, on a record line longer than a
// terminal's: the page's console and diagnostics must read exactly as the command's (escaped,
// the long line cut to its window, UTF-8 shown as text), and the saved report keep every byte.
async function escapedText(page, options) {
  await check('diagnostics: bytes that do not print are escaped, a long line is cut', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-escaped-'));
    try {
      const file = path.join(dir, 'escaped.obj');
      fs.writeFileSync(file, Buffer.from('H\x1b[2J\x07 000000000010\nDSYM\xc3\xa9 000003\n' +
        'R02SYM\xc3\xa9 02\x9bQ    ' + ' '.repeat(600) + '02SYM\xc3\xa9 \n' +
        'T000000030102G3\nM00000306+02\nE000000\n', 'latin1'));
      await setFiles(page, [file]);
      await page.fill('#address', '0');
      await page.check('#relocations');
      const native = runNative(options.native, await pageCommand(page), [file], 'utf8');
      assertEqual(native.status, 0, 'native exit status');
      await link(page);
      const shownConsole = await page.textContent('#console');
      assertEqual(shownConsole, native.stdout, 'console');
      assert(shownConsole.includes('\\x1B[2J\\x07  escaped.obj:5: '), `console ${shownConsole}`);
      const shown = await shownDiagnostics(page);
      assertEqual(shown, native.stderr, 'diagnostics as shown');
      assert(!/[\x00-\x08\x0b-\x1f\x7f-\x9f]/.test(shownConsole + shown), 'a control character is shown');
      // After the warnings of the control characters in the header's name and of the first
      // number given again: the one far along the long line.
      const long = await page.$eval('#diagnostics > li:nth-child(3)', (li) => ({
        location: li.querySelector('.location').textContent,
        quoted: li.querySelector('pre.source').textContent.split('\n')[0],
        marked: li.querySelector('pre.source mark').textContent
      }));
      assertEqual(long.location, 'escaped.obj:3:618', 'the long line\'s warning');
      assert(long.quoted.startsWith('    3 | ...') && long.quoted.endsWith(' 02SYM\u00e9 '),
        `quoted ${long.quoted}`);
      assertEqual(long.marked, '0', 'marked column');
      const saved = await saveReport(page);
      assert(saved.bytes.equals(native.report), `saved ${saved.bytes.toString('latin1')}`);
      assert(saved.bytes.includes(Buffer.from('\x1b[2J\x07', 'latin1')), 'the report keeps its bytes');
    } finally {
      await page.uncheck('#relocations');
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

// Where a newcomer starts: the file chooser without the browser's "No file chosen", the bundled
// example a click away, and the records of a field quoted from their file.
async function startingPoints(page, options) {
  await check('file chooser: a button of its own, no "No file chosen" beside the list', async () => {
    const input = await page.$eval('#files', (node) => {
      const box = node.getBoundingClientRect();
      return { width: box.width, height: box.height, opacity: getComputedStyle(node).opacity };
    });
    assert(input.width <= 1 && input.height <= 1 && input.opacity === '0', JSON.stringify(input));
    assert(await page.isVisible('label.file-button[for="files"]'), 'the chooser\'s button');
    assert(!(await page.evaluate(() => document.body.innerText)).includes('No file chosen'), 'No file chosen');
    // Its focus shows on the button.
    await page.focus('#address');
    await page.keyboard.press('Shift+Tab');
    let guard = 0;
    while ((await page.evaluate(() => document.activeElement.id)) !== 'files' && guard++ < 40) {
      await page.keyboard.press('Shift+Tab');
    }
    const ring = await page.$eval('label.file-button', (label) => getComputedStyle(label).outlineStyle);
    assertEqual(ring, 'solid', 'the button\'s focus ring');
  });

  await check('example: the bundled example is a click away, the files of examples/ as they are', async () => {
    const bundled = await page.evaluate(() => window.zendrelExample);
    for (const file of bundled) {
      assertEqual(file.text, fs.readFileSync(path.join(examples, file.name), 'latin1'), file.name);
    }
    await setFiles(page, []);
    await page.fill('#address', 'zz');
    const before = Number(await page.getAttribute('#results', 'data-run'));
    await page.click('#try-example');
    await page.waitForSelector(`#results[data-run="${before + 1}"]`);
    assertEqual((await fileOrder(page)).join(' '), 'main.obj lib.obj', 'files');
    assertEqual(await page.textContent('#command'), 'zendrel main.obj lib.obj -a 1000', 'command');
    const native = runNative(options.native, await pageCommand(page),
      ['main.obj', 'lib.obj'].map((name) => path.join(examples, name)));
    assertEqual(await page.textContent('#console'), native.stdout, 'console');
  });

  await check('dump: the records of the field at the cursor quoted from their file', async () => {
    await page.hover('#dump .cell[data-address="100D"]');
    await page.waitForSelector('#dump-detail pre.context', { state: 'attached' });
    const quoted = await page.$$eval('#dump-detail pre.context', (pres) => pres.map((p) => p.textContent));
    const lines = fs.readFileSync(path.join(examples, 'main.obj'), 'latin1').split('\n');
    assertEqual(quoted.join('\n'), [8, 9].map((n) => `main.obj:${n}:\n${String(n).padStart(5)} | ` +
      lines[n - 1]).join('\n'), 'the two records of 100D');
  });

  await check('page: a Content-Security-Policy that allows only what the page uses', async () => {
    const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    const directives = Object.fromEntries(policy.split(';').map((d) => d.trim().split(/\s+/))
      .map(([name, ...values]) => [name, values.join(' ')]));
    assertEqual(directives['default-src'], "'none'", 'default-src');
    assertEqual(directives['script-src'], "'self' 'wasm-unsafe-eval'", 'script-src');
    assertEqual(directives['worker-src'], 'blob:', 'worker-src');
    // The core's loader fetches its WebAssembly from the data: URI it carries.
    assertEqual(directives['connect-src'], 'data:', 'connect-src');
    assertEqual(directives['style-src'], "'self'", 'style-src');
    assert(!policy.includes('unsafe-inline') && !policy.includes("'unsafe-eval'"), policy);
    const icon = await page.getAttribute('link[rel="icon"]', 'href');
    assert(icon.startsWith('data:image/svg+xml,'), `the icon ${icon.slice(0, 40)}`);
  });
}

// The page served over http (a server on the loopback, for this check alone): the same page,
// the core in its worker, no request that fails (a favicon among them), inline script refused.
async function overHttp(context, options) {
  const { url, server } = await servePage(options);
  const page = await context.newPage();
  try {
    await check('http: served by a web server, the page links as from disk, no request fails', async () => {
      const failed = [];
      const errors = [];
      page.on('response', (response) => {
        if (response.status() >= 400) {
          failed.push(`${response.status()} ${response.url()}`);
        }
      });
      page.on('requestfailed', (request) => failed.push(`failed ${request.url()}`));
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(url);
      await page.waitForSelector('body[data-core]');
      assertEqual(await page.getAttribute('body', 'data-core-in'), 'worker', 'the core in a worker');
      await page.click('#try-example');
      await page.waitForSelector('#results[data-run="1"]');
      const native = runNative(options.native, await pageCommand(page),
        ['main.obj', 'lib.obj'].map((name) => path.join(examples, name)));
      assertEqual(await page.textContent('#console'), native.stdout, 'console');
      await page.waitForTimeout(300);
      assert(failed.length === 0 && errors.length === 0, failed.concat(errors).join('\n'));
      // An inline script is refused by the policy.
      const ran = await page.evaluate(() => {
        const script = document.createElement('script');
        script.textContent = 'window.inlineRan = true;';
        document.head.appendChild(script);
        return window.inlineRan === true;
      });
      assert(!ran, 'an inline script ran');
    });
    await check('http: a share link made over http opens the same run in a fresh context', async () => {
      await page.click('#share');
      await page.waitForFunction(() => document.getElementById('share-link').value !== '');
      const link = await page.inputValue('#share-link');
      assert(link.startsWith(url + '#session='), link.slice(0, 200));
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
      await page.click('#share-copy');
      await page.waitForFunction(() => document.getElementById('share-copied').textContent !== '');
      assertEqual(await page.textContent('#share-copied'), 'Copied.', 'Copy link says');
      assertEqual(await page.evaluate(() => navigator.clipboard.readText()), link, 'the clipboard');
      const fresh = await context.browser().newContext();
      try {
        const other = await fresh.newPage();
        await other.goto(link);
        await other.waitForSelector('#results[data-run="1"]', { timeout: 60000 });
        assertEqual(await other.textContent('#command'), await page.textContent('#command'), 'command');
        assertEqual(await other.textContent('#console'), await page.textContent('#console'), 'console');
      } finally {
        await fresh.close();
      }
    });

    // The workbench's checks over http too: focus, keys, layout, help, dark mode, escaped names.
    await page.uncheck('#auto-link');
    checkPrefix = 'http: ';
    await workbench(page, options);
    await escapedNames(page, options);
  } finally {
    checkPrefix = '';
    await page.close();
    server.close();
  }
}

async function benchmark(page, options) {
  const dir = options['bench-dir'];
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.obj')).sort()
    .map((f) => path.join(dir, f));
  assert(files.length > 0, `no .obj files in ${dir}`);
  await setFiles(page, files);
  await page.fill('#address', '100');
  const args = await pageCommand(page);
  const native = runNative(options.native, args, files);
  const time = await link(page);
  console.log(`      benchmark program (${files.length} files) linked in the page in ` +
    `${time.inside.toFixed(0)} ms from click to results shown ` +
    `(${time.outside.toFixed(0)} ms as the test saw it)`);

  await check('benchmark: a run shows that it is running, and Cancel stops it', async () => {
    const before = await page.getAttribute('#results', 'data-run');
    // Link and Cancel in one task: the worker's answer cannot come in between.
    const during = await page.evaluate(() => {
      document.getElementById('link').click();
      const seen = {
        busy: document.body.classList.contains('busy'),
        cancel: !document.getElementById('cancel').hidden,
        status: document.getElementById('status').textContent,
        ariaBusy: document.getElementById('results').getAttribute('aria-busy')
      };
      document.getElementById('cancel').click();
      return seen;
    });
    assert(during.busy && during.cancel && during.ariaBusy === 'true', JSON.stringify(during));
    assert(during.status.startsWith('Linking'), `status while linking: ${during.status}`);
    await until(page, () => document.getElementById('status').textContent.startsWith('Cancelled'));
    await page.waitForTimeout(500);
    assertEqual(await page.getAttribute('#results', 'data-run'), before, 'no run shown');
    assert((await page.textContent('#status')).startsWith('Cancelled'), 'status after cancel');
    assert(!(await page.isVisible('#cancel')), 'Cancel gone');
    // The next link runs on a fresh worker and is shown.
    await link(page);
  });

  await check('benchmark: every outlined field reachable from the keyboard, the focus kept', async () => {
    await drawnPart(page, 'dump');
    await page.focus('#dump');
    await page.keyboard.press('Control+Home');
    await until(page, () => document.querySelectorAll('#dump .cell.field-first').length > 0);
    const fields = await page.evaluate(() => {
      // The fields' first bytes, from the page's own count of rows: one N each.
      return document.querySelectorAll('#dump .cell.field-first').length;
    });
    assert(fields > 0, 'fields drawn');
    let last = null;
    let shown = await page.evaluate(() => {
      const cell = document.getElementById('dump-cursor');
      return cell && cell.dataset.address;
    });
    for (let i = 0; i < 400; i++) {
      await page.keyboard.press('n');
      // The rows the cursor comes to are drawn on a later frame: it waits for the cursor to move.
      await until(page, (before) => {
        const cell = document.getElementById('dump-cursor');
        return cell !== null && cell.dataset.address !== before;
      }, shown, 5000);
      const at = await page.evaluate(() => {
        const cell = document.getElementById('dump-cursor');
        return {
          address: cell && cell.dataset.address, first: !!cell && cell.classList.contains('field'),
          focus: document.activeElement.id
        };
      });
      assertEqual(at.focus, 'dump', `focus after ${i + 1} presses of N`);
      assert(at.first, `the cursor is on a field after ${i + 1} presses: ${at.address}`);
      assert(last === null || parseInt(at.address, 16) > parseInt(last, 16), `N went back to ${at.address}`);
      last = at.address;
      shown = at.address;
    }
    const row = await page.evaluate(() => {
      const cell = document.getElementById('dump-cursor');
      return (parseInt(cell.dataset.address, 16) - 0x100) / 16;
    });
    assert(row > 100, `400 fields in, the cursor is on row ${row}`);
    await page.keyboard.press('PageDown');
    await page.keyboard.press('Control+End');
    const rows = dumpRows(native.report);
    const lastRow = parseInt(rows[rows.length - 1].split(' ')[0], 16);
    await until(page, (at) => {
      const cell = document.getElementById('dump-cursor');
      return cell !== null && parseInt(cell.dataset.address, 16) === at;
    }, lastRow + 15);
    assertEqual(await page.evaluate(() => document.activeElement.id), 'dump', 'focus at the end');
    const end = await page.getAttribute('#dump-cursor', 'data-address');
    assertEqual(parseInt(end, 16), lastRow + 15, 'Ctrl+End: the last byte');
    await page.keyboard.press('Tab');
    assert(await page.evaluate(() => document.activeElement.closest('#dump') === null), 'Tab leaves');
  });

  await check('benchmark: the memory map zooms and pans down to single bytes', async () => {
    const view = () => page.evaluate(() => {
      const labels = [...document.querySelectorAll('#memory-map .axis-label')].map((t) => parseInt(t.textContent, 16));
      return { text: document.getElementById('map-view').textContent, labels,
        blocks: document.querySelectorAll('#memory-map rect.block').length };
    });
    // Far below the screen the map is drawn when it comes near.
    await drawnPart(page, 'map');
    const whole = await view();
    assert(whole.text.startsWith('The whole range'), whole.text);
    // The wheel zooms in around the pointer.
    const box = await page.locator('#memory-map').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + 40);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction((t) => document.getElementById('map-view').textContent !== t, whole.text);
    const wheeled = await view();
    assert(wheeled.text.startsWith('Showing'), wheeled.text);
    // The buttons, to the closest zoom: single bytes, each a labelled step of the axis.
    for (let text = wheeled.text; !(await page.isDisabled('#map-zoom-in'));) {
      await page.click('#map-zoom-in');
      await page.waitForFunction((t) => document.getElementById('map-view').textContent !== t, text);
      text = await page.textContent('#map-view');
    }
    const close = await view();
    const span = /\((\w+) bytes of/.exec(close.text);
    assert(span && parseInt(span[1], 16) <= 8, `closest zoom: ${close.text}`);
    assert(close.labels.length >= 4 && close.labels[1] - close.labels[0] <= 2,
      `axis at the closest zoom ${close.labels.map((l) => l.toString(16))}`);
    // The keyboard pans and zooms out; 0 shows it all.
    await page.focus('#memory-map-frame');
    await page.keyboard.press('ArrowRight');
    await until(page, (t) => document.getElementById('map-view').textContent !== t, close.text);
    const panned = await view();
    assert(panned.labels[0] > close.labels[0], `ArrowRight pans: ${panned.text}`);
    await page.keyboard.press('-');
    await until(page, (t) => document.getElementById('map-view').textContent !== t, panned.text);
    assert((await view()).text !== panned.text, 'minus zooms out');
    await page.keyboard.press('0');
    await until(page, (t) => document.getElementById('map-view').textContent === t, whole.text);
    assertEqual((await view()).text, whole.text, 'back to the whole range');
  });

  await check('benchmark: the search box finds sections and symbols in the load map', async () => {
    const lines = native.report.toString('latin1').split('\r\n');
    const symbol = lines.slice(2).find((line) => line.startsWith(' ')).trim().split(/\s+/)[0];
    await page.fill('#search', symbol.toLowerCase());
    const rows = await page.$$eval('#load-map tbody tr', (trs) => trs.map((tr) =>
      [tr.className, tr.dataset.section, tr.dataset.symbol || '']));
    const symbols = rows.filter(([kind]) => kind.includes('symbol-row'));
    assert(symbols.length >= 1 && symbols.every(([, , name]) => name.includes(symbol)),
      `rows for ${symbol}: ${JSON.stringify(rows.slice(0, 6))}`);
    assert(rows[0][0].includes('section-row'), 'each found symbol under its section');
    assert((await page.textContent('#search-count')).includes(`of `), 'the count of rows found');
    await page.fill('#search', 'no such name');
    assertEqual(await page.$$eval('#load-map tbody tr', (trs) => trs.length), 0, 'rows for nothing');
    assertEqual(await page.textContent('#search-count'), 'nothing matches', 'said');
    await page.fill('#search', '');
    assertEqual(await page.$$eval('#load-map tbody tr', (trs) => trs.length), 100, 'rows again');
  });

  await check('benchmark: the saved report is the native one', async () => {
    assertEqual(native.status, 0, 'native exit status');
    const saved = await saveReport(page);
    assert(saved.bytes.equals(native.report),
      `saved ${saved.bytes.length} bytes, the native report has ${native.report.length}`);
  });

  await check('benchmark: the load map comes 100 rows at a time, all as the report has them', async () => {
    const lines = native.report.toString('latin1').split('\r\n');
    const expected = lines.slice(2, lines.indexOf(lines[1], 2)).map((line) => {
      const words = line.trim().split(/\s+/);
      return line.startsWith(' ') ? `|${words[0]}|${words[1]}|` : `${words[0]}||${words[1]}|${words[2]}`;
    });
    assert(expected.length > 2000, `the benchmark's load map has ${expected.length} rows`);
    const shownRows = () => page.$$eval('#load-map tbody tr', (trs) => trs.length);
    assertEqual(await shownRows(), 100, 'rows at first');
    while (await page.isVisible('#load-map-more')) {
      const before = await shownRows();
      await page.click('#load-map-more');
      assertEqual(await shownRows(), Math.min(before + 100, expected.length), 'rows after more');
    }
    const rows = await page.$$eval('#load-map tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent.trim()).join('|')));
    assertEqual(rows.join('\n'), expected.join('\n'), 'load map rows');
  });

  await check('benchmark: the dump draws only rows in view, and any row on demand', async () => {
    const expected = dumpRows(native.report);
    await drawnPart(page, 'dump');
    const drawn = await page.$$eval('#dump .dump-row', (rows) => rows.length);
    assert(drawn < 200 && drawn < expected.length / 10,
      `${drawn} rows drawn of ${expected.length}`);
    const last = expected[expected.length - 1];
    await page.fill('#dump-goto', last.split(' ')[0]);
    await page.click('#dump-goto-button');
    await page.waitForSelector(`#dump .dump-row[data-address="${last.split(' ')[0]}"]`,
      { state: 'attached' });
    const shown = await page.$eval(`#dump .dump-row[data-address="${last.split(' ')[0]}"]`,
      (row) => row.textContent.trim().split(/\s+/).join(' '));
    assertEqual(shown, last, 'last row');
  });
}

// ------------------------------------------------------------------ the page as a workbench

// Colour contrast as WCAG reckons it, of two CSS colours rgb(...) as getComputedStyle gives them.
function contrastRatio(a, b) {
  const luminance = (rgb) => {
    const [r, g, bl] = rgb.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((c) => {
      const v = c / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// Links the bundled example at 1000 with Link, as a user would.
async function linkExample(page) {
  await setFiles(page, [path.join(examples, 'main.obj'), path.join(examples, 'lib.obj')]);
  await page.fill('#address', '1000');
  await link(page);
}

// After Link: the result in view and focused, skip links to its parts, the keyboard on the maps
// and the dump, the detail under the dump in a place of its own, and the smaller things.
async function workbench(page, options) {
  await linkExample(page);

  await check('after Link: the result scrolled into view, its heading focused, the status a live region', async () => {
    const seen = await page.evaluate(() => {
      const heading = document.getElementById('results-heading');
      const box = heading.getBoundingClientRect();
      return { focused: document.activeElement === heading, top: box.top, bottom: box.bottom,
        height: window.innerHeight, live: document.getElementById('status').getAttribute('aria-live') };
    });
    assert(seen.focused, 'the focus is on the result\'s heading');
    assert(seen.top >= 0 && seen.bottom <= seen.height / 3, `the heading stands at ${seen.top}`);
    assertEqual(seen.live, 'polite', 'the status announces the result');
    // A link by itself after a change leaves the focus where the typing is.
    await page.check('#auto-link');
    await page.focus('#address');
    const before = Number(await page.getAttribute('#results', 'data-run'));
    await page.fill('#address', '2000');
    await page.waitForSelector(`#results[data-run="${before + 1}"]`, { timeout: 15000 });
    assertEqual(await page.evaluate(() => document.activeElement.id), 'address', 'focus after a link by itself');
    await page.uncheck('#auto-link');
    await page.fill('#address', '1000');
    await link(page);
  });

  await check('skip links: the first Tab stops, shown when reached, each to its part', async () => {
    // From the top of the page, as after loading it.
    await page.evaluate(() => {
      window.scrollTo(0, 0);
      const start = document.createElement('span');
      start.tabIndex = -1;
      start.id = 'focus-start';
      document.body.prepend(start);
      start.focus();
    });
    await page.keyboard.press('Tab');
    await page.evaluate(() => document.getElementById('focus-start').remove());
    const first = await page.evaluate(() => {
      const a = document.activeElement;
      const box = a.getBoundingClientRect();
      return { text: a.textContent, inView: box.left >= 0 && box.top >= 0 && box.width > 0 };
    });
    assertEqual(first.text, 'Skip to the files', 'the first Tab stop');
    assert(first.inView, 'a skip link shows once focused');
    const targets = await page.$$eval('.skip-links a:not([hidden])', (links) => links.map((a) => a.getAttribute('href')));
    assertEqual(targets.join(' '), '#input-heading #link #results-heading #load-map-heading ' +
      '#memory-map-heading #dump-heading', 'skip links');
    await page.focus('.skip-links a[href="#dump-heading"]');
    await page.keyboard.press('Enter');
    assertEqual(await page.evaluate(() => document.activeElement.id), 'dump-heading', 'focus after the skip');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assertEqual(await page.evaluate(() => document.activeElement.id), 'dump', 'the dump three stops on');
  });

  await check('memory map: Enter and Space choose what is under the line at its middle', async () => {
    await drawnPart(page, 'map');
    await page.focus('#memory-map-frame');
    await page.keyboard.press('0');
    await page.keyboard.press('Enter');
    // The whole range, 1000 up to 1044, has 1022 at its middle: no symbol within four pixels.
    await until(page, () => document.getElementById('dump-cursor') &&
      document.getElementById('dump-cursor').dataset.address === '1022');
    assertEqual(await page.getAttribute('#dump-cursor', 'data-address'), '1022', 'the byte at the middle');
    // At the closest zoom (eight bytes), at the end of the range and then a byte to the left:
    // 1040 and 103F under the middle.
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('+');
    }
    await page.keyboard.press('End');
    for (const [keys, expected] of [[[' '], '1040'], [['ArrowLeft', 'Enter'], '103F']]) {
      for (const key of keys) {
        await page.keyboard.press(key);
        await afterTwoFrames(page);
      }
      const view = await page.getAttribute('#memory-map', 'aria-label');
      assertEqual(await page.getAttribute('#dump-cursor', 'data-address'), expected, `chosen (${view})`);
    }
    assertEqual(await page.evaluate(() => document.activeElement.id), 'memory-map-frame', 'the focus stays');
    await page.keyboard.press('0');
  });

  await check('load map: an address moves the dump and the focus to it; the byte named', async () => {
    await page.focus('#load-map tr[data-section="SUMTAB"] a.goto');
    await page.keyboard.press('Enter');
    await until(page, () => document.activeElement.id === 'dump');
    assertEqual(await page.evaluate(() => document.activeElement.id), 'dump', 'focus');
    const cell = await page.$eval('#dump-cursor', (node) => ({
      address: node.dataset.address, role: node.getAttribute('role'), name: node.getAttribute('aria-label'),
      grid: document.getElementById('dump').getAttribute('role'),
      active: document.getElementById('dump').getAttribute('aria-activedescendant')
    }));
    assertEqual(cell.address, '1010', 'the cursor');
    assertEqual(`${cell.grid} ${cell.role} ${cell.active}`, 'grid gridcell dump-cursor', 'roles');
    const byte = (await page.textContent('#dump-cursor')).trim();
    assertEqual(cell.name, `1010: byte ${byte}, in SUMTAB`, 'the cursor\'s name');
    await page.keyboard.press('ArrowRight');
    await until(page, () => document.getElementById('dump-cursor') &&
      document.getElementById('dump-cursor').dataset.address === '1011');
    assert((await page.getAttribute('#dump-cursor', 'aria-label')).startsWith('1011: byte '),
      'the name follows the cursor');
    await page.focus('#load-map tr[data-symbol="RESULT"] a.goto');
    await page.keyboard.press('Enter');
    await until(page, () => document.getElementById('dump-cursor') &&
      document.getElementById('dump-cursor').dataset.address === '1007');
    assertEqual(await page.getAttribute('#dump-cursor', 'aria-label'), '1007: reserved, in MAIN',
      'a reserved byte\'s name');
    await page.focus('#load-map tr[data-section="MAIN"] a.goto');
    await page.keyboard.press('Enter');
    await until(page, () => document.getElementById('dump-cursor') &&
      document.getElementById('dump-cursor').dataset.address === '1000');
    await page.keyboard.press('ArrowRight');
    await until(page, () => document.getElementById('dump-cursor') &&
      document.getElementById('dump-cursor').dataset.address === '1001');
    assert((await page.getAttribute('#dump-cursor', 'aria-label')).endsWith(', in MAIN, changed by a modification record'),
      'a field\'s byte says so');
  });
  await checkAccessible(page, 'page with the dump focused from the load map');

  await check('dump: the pointer over every byte, a field at the cursor, the page at its end: no layout shift', async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
    try {
      // The cursor on a field two records changed; the page scrolled as far down as it goes.
      await page.focus('#load-map tr[data-section="MAIN"] a.goto');
      await page.keyboard.press('Enter');
      for (const key of ['n', 'n', 'n']) {
        await page.keyboard.press(key);
      }
      await until(page, () => document.getElementById('dump-cursor') &&
        document.getElementById('dump-cursor').dataset.address === '100D');
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      await afterTwoFrames(page);
      await page.evaluate(() => {
        window.layoutShifts = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            window.layoutShifts.push(entry.value);
          }
        }).observe({ type: 'layout-shift' });
      });
      const cells = await page.$$eval('#dump .cell', (spans) => spans.map((span) => span.dataset.address));
      const layout = () => page.evaluate(() => ({
        scroll: Math.round(window.scrollY), height: document.documentElement.scrollHeight,
        detail: document.getElementById('dump-detail').getBoundingClientRect().height,
        dumpTop: Math.round(document.getElementById('dump').getBoundingClientRect().top)
      }));
      const start = await layout();
      for (const address of cells) {
        const box = await page.$eval(`#dump .cell[data-address="${address}"]`, (cell) => {
          const b = cell.getBoundingClientRect();
          return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
        });
        await page.mouse.move(box.x, box.y);
        // Held there for a few frames, as the pointer of a hand that rests.
        await afterTwoFrames(page);
        const now = await layout();
        assertEqual(JSON.stringify(now), JSON.stringify(start), `the layout with the pointer on ${address}`);
        const under = await page.evaluate(({ x, y }) => {
          const cell = document.elementFromPoint(x, y);
          return cell && cell.dataset.address;
        }, box);
        assertEqual(under, address, 'the byte under the pointer');
      }
      const shifts = await page.evaluate(() => window.layoutShifts);
      assertEqual(shifts.length, 0, `layout shifts (${shifts.join(' ')})`);
      // The checkboxes above can still be clicked.
      await page.click('#relocations');
      assert(await page.isChecked('#relocations'), 'a checkbox clicked');
      await page.click('#relocations');
    } finally {
      await page.setViewportSize({ width: 1280, height: 900 });
    }
  });

  await check('go to address: what it cannot show is said beside it', async () => {
    for (const [typed, said] of [['zz', 'not a hex address'], ['10zz', 'not a hex address'],
      ['', 'Give an address in hex'], ['FFFFF', 'outside the dump, which runs from 0FF0 to 105F']]) {
      await page.fill('#dump-goto', typed);
      await page.click('#dump-goto-button');
      const message = await page.textContent('#dump-goto-message');
      assert(message.includes(said), `for '${typed}': ${message}`);
      assertEqual(await page.getAttribute('#dump-goto', 'aria-invalid'), 'true', `aria-invalid for '${typed}'`);
    }
    await page.fill('#dump-goto', '1031');
    await page.press('#dump-goto', 'Enter');
    assertEqual(await page.textContent('#dump-goto-message'), '', 'the message goes');
    assertEqual(await page.getAttribute('#dump-goto', 'aria-invalid'), 'false', 'aria-invalid after');
    assertEqual(await page.getAttribute('#dump-cursor', 'data-address'), '1031', 'the cursor');
  });

  await check('command line: broken at blanks only, and copied by its button', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      for (const id of ['relocations', 'no-warnings', 'emit-object', 'emit-relocatable', 'emit-json']) {
        await page.check(`#${id}`);
      }
      const words = await page.$eval('#command', (code) => {
        // Each word's characters, and on how many lines they stand.
        const pieces = [];
        const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
        let word = [];
        const flush = () => {
          if (word.length > 0) {
            pieces.push([word.map((c) => c.text).join(''), new Set(word.map((c) => c.top)).size]);
          }
          word = [];
        };
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (let i = 0; i < node.textContent.length; i++) {
            const c = node.textContent[i];
            if (c === ' ') {
              flush();
              continue;
            }
            const range = document.createRange();
            range.setStart(node, i);
            range.setEnd(node, i + 1);
            word.push({ text: c, top: Math.round(range.getBoundingClientRect().top) });
          }
        }
        flush();
        return { pieces, lines: new Set([...code.getClientRects()].map((r) => Math.round(r.top))).size };
      });
      assert(words.lines > 1, 'the command line takes more than one line at 390 px');
      const broken = words.pieces.filter(([, lines]) => lines > 1).map(([word]) => word);
      assertEqual(broken.join(' '), '', 'words broken inside');
    } finally {
      for (const id of ['relocations', 'no-warnings', 'emit-object', 'emit-relocatable', 'emit-json']) {
        await page.uncheck(`#${id}`);
      }
      await page.setViewportSize({ width: 1280, height: 900 });
    }
    await page.click('#copy-command');
    await until(page, () => document.getElementById('copy-status').textContent !== '');
    const command = await page.textContent('#command');
    const said = await page.textContent('#copy-status');
    if (said === 'Copied.') {
      const copied = await page.evaluate(() => navigator.clipboard.readText().catch(() => null));
      assert(copied === null || copied === command, `copied ${copied}`);
    } else {
      assert(said.startsWith('Selected'), `after Copy: ${said}`);
      assertEqual(await page.evaluate(() => String(window.getSelection())), command, 'selected');
    }
  });

  await check('status: one of a thing is said in the singular', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-one-'));
    try {
      const file = path.join(dir, 'one.obj');
      fs.writeFileSync(file, 'HONE   000000000006\nDONLY  000003\nT000000064B1000004B10\n' +
        'M00000105+ONE\nE000000\n');
      await setFiles(page, [file]);
      await page.fill('#address', '0');
      await link(page);
      assert((await page.textContent('#status')).startsWith(
        'Linked: 1 section, 1 symbol listed, 1 modification record applied. ('),
      await page.textContent('#status'));
      assertEqual((await page.textContent('#file-list .file-size')), `${fs.statSync(file).size} bytes`, 'size');
      await page.fill('#search', 'ONL');
      assertEqual(await page.textContent('#search-count'), '2 of 2 rows (1 symbol)', 'search count');
      await page.fill('#search', '');
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  await check('390 px wide: Link in view before the first link, every control 24 px or more', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      await page.click('#remove-all');
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.setInputFiles('#files', [path.join(examples, 'main.obj'), path.join(examples, 'lib.obj'),
        path.join(cases, 'truncated_text', 'in', 'prog.obj')]);
      await page.waitForFunction(() => document.querySelectorAll('#file-list li').length === 3);
      await page.evaluate(() => window.scrollTo(0, 0));
      const bar = await page.$eval('#link', (button) => {
        const box = button.getBoundingClientRect();
        return { top: box.top, bottom: box.bottom, under: document.elementFromPoint(box.left + 5, box.top + 5) === button };
      });
      assert(bar.top >= 0 && bar.bottom <= 844 && bar.under, `Link at ${bar.top}-${bar.bottom}`);
      await page.fill('#address', '1000');
      await page.click('#file-list li:nth-child(3) .remove');
      await link(page);
      const small = await page.evaluate(() => [...document.querySelectorAll(
        'button, select, input:not([type="file"]), label.file-button, #load-map a.goto')].filter((node) => {
        if (node.closest('[hidden]') || node.closest('dialog:not([open])')) {
          return false;
        }
        const box = node.getBoundingClientRect();
        return box.width > 0 && (box.width < 24 || box.height < 24);
      }).map((node) => `${node.tagName.toLowerCase()}#${node.id}.${node.className} ` +
        `${Math.round(node.getBoundingClientRect().width)}x${Math.round(node.getBoundingClientRect().height)}`));
      assertEqual(small.join(', '), '', 'targets under 24 px');
    } finally {
      await page.setViewportSize({ width: 1280, height: 900 });
    }
  });

  await check('help: ? opens it with the record formats, the panels and the keys; Esc closes it', async () => {
    await page.focus('#link');
    await page.keyboard.press('?');
    assert(await page.isVisible('#help'), 'the help is open');
    const help = await page.textContent('#help');
    for (const text of ['H header', 'D define', 'R refer', 'T text', 'M modification', 'E end',
      '2-7 the section\'s name', 'Load map', 'Memory map', 'Memory dump', 'Console', 'Diagnostics',
      'Ctrl+Home', 'Page Up']) {
      assert(help.replace(/\s+/g, ' ').includes(text), `the help says ${text}`);
    }
    assertEqual(await page.evaluate(() => document.activeElement.id), 'help-close', 'focus in the help');
    await checkAccessible(page, 'help (light)');
    await page.emulateMedia({ colorScheme: 'dark' });
    await checkAccessible(page, 'help (dark)');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.keyboard.press('Escape');
    assert(await page.isHidden('#help'), 'the help is closed');
    assertEqual(await page.evaluate(() => document.activeElement.id), 'link', 'the focus back');
    // Typed in a text box, ? is a character.
    await page.focus('#search');
    await page.keyboard.press('?');
    assert(await page.isHidden('#help'), 'no help from the search box');
    await page.fill('#search', '');
    await page.click('#help-button');
    assert(await page.isVisible('#help'), 'the Help button');
    await page.click('#help-close');
    assert(await page.isHidden('#help'), 'Close');
  });

  await check('dark mode: follows the system, every ground dark, the focus ring 3:1 on each', async () => {
    await page.emulateMedia({ colorScheme: 'dark' });
    try {
      const seen = await page.evaluate(() => {
        const probe = document.createElement('span');
        document.body.appendChild(probe);
        const grounds = ['s0', 's1', 's2', 's3', 's4', 's5', 's6', 's7'].map((s) => {
          probe.className = s;
          probe.style.background = 'var(--sec-bg)';
          return getComputedStyle(probe).backgroundColor;
        });
        probe.remove();
        const focused = document.createElement('button');
        document.body.appendChild(focused);
        focused.focus({ focusVisible: true });
        const ring = getComputedStyle(focused).outlineColor;
        const panel = getComputedStyle(focused).backgroundColor;
        focused.remove();
        return { body: getComputedStyle(document.body).backgroundColor,
          ink: getComputedStyle(document.body).color, grounds: grounds.concat([panel]), ring };
      });
      assert(contrastRatio(seen.body, 'rgb(0, 0, 0)') < 1.5, `the page's ground ${seen.body}`);
      assert(contrastRatio(seen.ink, seen.body) >= 7, `text ${seen.ink} on ${seen.body}`);
      for (const ground of seen.grounds.concat([seen.body])) {
        assert(contrastRatio(seen.ring, ground) >= 3, `the ring ${seen.ring} on ${ground}`);
        assert(contrastRatio(seen.ink, ground) >= 4.5, `text ${seen.ink} on ${ground}`);
      }
    } finally {
      await page.emulateMedia({ colorScheme: 'light' });
    }
  });
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await linkExample(page);
    await page.focus('#dump');
    await checkAccessible(page, `linked page, the dump focused (${scheme})`);
    await page.setViewportSize({ width: 390, height: 844 });
    await afterTwoFrames(page);
    await checkAccessible(page, `page at 390 px (${scheme})`);
    await page.setViewportSize({ width: 1280, height: 900 });
    if (scheme === 'dark') {
      await screenshot(page, options, 'web-dark.png');
    }
  }
  await page.emulateMedia({ colorScheme: 'light' });
}

// Names that hold an escape sequence, C1 and markup: shown escaped wherever the page shows a
// name (the file list, the load map, the memory map's labels and titles, data attributes), as
// the console shows them, and never read as markup.
async function escapedNames(page, options) {
  await check('names: control bytes escaped and markup kept as text everywhere a name is shown', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-names-'));
    try {
      const file = path.join(dir, 'names.obj');
      fs.writeFileSync(file, Buffer.from('H\x1b[31mX000000000020\nD<b>i</000003\xc2\x9bAB  000006\n' +
        'T00000003010203\nE000000\n', 'latin1'));
      const fileName = 'f\x1b]0;t\x07<i>.obj';
      await setFiles(page, []);
      await page.setInputFiles('#files', [{ name: fileName, mimeType: 'application/octet-stream',
        buffer: fs.readFileSync(file) }]);
      await page.waitForSelector('#file-list li');
      await page.fill('#address', '0');
      await link(page);
      const native = runNative(options.native, ['names.obj', '-a', '0'], [file], 'utf8');
      await drawnPart(page, 'map');
      const shown = await page.evaluate(() => {
        const texts = [];
        const attributes = [];
        for (const node of document.querySelectorAll('#file-list li, #load-map, #memory-map, #dump, #status')) {
          texts.push(node.textContent);
          for (const each of [node, ...node.querySelectorAll('*')]) {
            for (const attribute of each.attributes) {
              attributes.push(attribute.value);
            }
          }
        }
        return {
          texts, attributes,
          markup: document.querySelectorAll('#file-list b, #file-list i, #load-map b, #load-map i, ' +
            '#memory-map b, #memory-map i').length,
          file: document.querySelector('#file-list li').dataset.name,
          sections: [...document.querySelectorAll('#load-map tr.section-row')].map((tr) =>
            [tr.dataset.section, tr.cells[0].textContent]),
          symbols: [...document.querySelectorAll('#load-map tr.symbol-row')].map((tr) =>
            [tr.dataset.symbol, tr.cells[1].textContent.trimEnd()]),
          block: [...document.querySelectorAll('#memory-map rect.block')].map((r) =>
            [r.dataset.section, r.querySelector('title').textContent]),
          labels: [...document.querySelectorAll('#memory-map .block-label, #memory-map .symbol-name')]
            .map((t) => t.textContent),
          ticks: [...document.querySelectorAll('#memory-map line.symbol')].map((l) => l.dataset.symbol)
        };
      });
      const control = /[\x00-\x08\x0b-\x1f\x7f-\x9f]/;
      for (const text of shown.texts.concat(shown.attributes)) {
        assert(!control.test(text), `a control character shown: ${JSON.stringify(text)}`);
      }
      assertEqual(shown.markup, 0, 'elements made of names');
      assertEqual(await page.getAttribute('#results', 'data-stale'), null, 'the result of the names shown is not stale');
      assertEqual(shown.file, 'f\\x1B]0;t\\x07<i>.obj', 'the file\'s name');
      assertEqual(JSON.stringify(shown.sections), JSON.stringify([['\\x1B[31mX', '\\x1B[31mX']]), 'section');
      assertEqual(JSON.stringify(shown.symbols), JSON.stringify([['<b>i</', '<b>i</'],
        ['\\xC2\\x9BAB', '\\xC2\\x9BAB']]), 'symbols');
      assert(shown.block.length === 1 && shown.block[0][0] === '\\x1B[31mX' &&
        shown.block[0][1].startsWith('\\x1B[31mX 0000-001F'), JSON.stringify(shown.block));
      assertEqual(shown.ticks.join(' '), '<b>i</ \\xC2\\x9BAB', 'symbol markers');
      assert(shown.labels.includes('\\x1B[31mX'), `labels ${shown.labels}`);
      // The console says the names as the command does.
      assert(native.stdout.includes('\\x1B[31mX') || !native.stdout.includes('\x1b'), native.stdout);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

// Long tasks on the page's main thread, as Chromium's observer reports them, from `from` on.
async function longTasksSince(page, from) {
  return page.evaluate((since) => window.longTasks.filter((task) => task.start >= since), from);
}

// The big runs: the benchmark's 16x program with --relocations (a console of 200,007 lines) and
// a valid program of 50 MB, each read and laid out without a task over 200 ms, the console drawn a
// window at a time, the status time the time until the page answers; then Link pressed again and
// again while a run goes on.
async function bigRuns(page, options) {
  const files = objectFilesOf(options['big-dir']);
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        window.longTasks.push({ start: entry.startTime, duration: entry.duration });
      }
    }).observe({ type: 'longtask' });
  });
  await setFiles(page, files);
  await page.fill('#address', '100');
  await page.check('#relocations');
  const args = await pageCommand(page);
  const native = runNative(options.native, args, files);
  await check('16x with --relocations: no main-thread task over 200 ms, the console a window at a time', async () => {
    assertEqual(native.status, 0, 'native exit status');
    const clicked = await page.evaluate(() => performance.now());
    const { inside } = await link(page);
    // Every part of the result visited, as a reader scrolling down would.
    for (const part of ['#console', '#load-map-box', '#memory-map-frame', '#dump', 'footer']) {
      await page.locator(part).scrollIntoViewIfNeeded();
      await afterTwoFrames(page);
    }
    await page.waitForSelector('#results[data-texts="ready"]', { state: 'attached', timeout: 60000 });
    await page.hover('#dump .cell.field');
    await afterTwoFrames(page);
    const tasks = await longTasksSince(page, clicked);
    const over = tasks.filter((task) => task.duration > 200);
    assertEqual(over.map((task) => Math.round(task.duration)).join(' '), '', 'tasks over 200 ms');
    // The status time covers what the page did before it answered again: no task that began
    // before the result was said ends after it.
    const shownAt = Number(await page.getAttribute('#results', 'data-shown-at'));
    for (const task of tasks) {
      assert(task.start >= shownAt || task.start + task.duration <= shownAt + 5,
        `a task from ${Math.round(task.start - clicked)} to ${Math.round(task.start + task.duration - clicked)} ms ` +
        `after the click runs past the result's being said, at ${Math.round(shownAt - clicked)} ms`);
    }
    console.log(`      16x --relocations: results in ${Math.round(inside)} ms, the longest task ` +
      `${Math.round(Math.max(0, ...tasks.map((task) => task.duration)))} ms`);
    const lines = native.stdout.split('\n');
    lines.pop();
    const consoleShown = await page.$eval('#console', (box) => ({
      windowed: box.dataset.windowed, lines: Number(box.dataset.lines),
      drawn: box.querySelector('.console-window').textContent.split('\n').length - 1,
      from: Number(box.querySelector('.console-window').dataset.from),
      text: box.querySelector('.console-window').textContent, height: box.getBoundingClientRect().height
    }));
    assertEqual(consoleShown.windowed, 'true', 'windowed');
    assertEqual(consoleShown.lines, lines.length, 'lines');
    assert(consoleShown.drawn < 200, `${consoleShown.drawn} lines drawn`);
    assert(consoleShown.height < 700, `the console is ${consoleShown.height} px high`);
    assertEqual(consoleShown.text, lines.slice(consoleShown.from, consoleShown.from + consoleShown.drawn)
      .join('\n') + '\n', 'the lines drawn');
    // Scrolled anywhere, it shows those lines of the command's.
    for (const fraction of [0.5, 1]) {
      await page.$eval('#console', (box, f) => { box.scrollTop = f * box.scrollHeight; }, fraction);
      await afterTwoFrames(page);
      const at = await page.$eval('#console', (box) => {
        const win = box.querySelector('.console-window');
        const first = Math.ceil(box.scrollTop / 18);
        return { from: Number(win.dataset.from), text: win.textContent, first,
          seen: Math.floor(box.clientHeight / 18) };
      });
      const shownLines = at.text.split('\n');
      assert(at.from <= at.first && at.first + at.seen <= Math.min(lines.length, at.from + shownLines.length - 1 + 1),
        `the lines in view (${at.first} on) are drawn (${at.from} on)`);
      assertEqual(shownLines.slice(0, 3).join('\n'), lines.slice(at.from, at.from + 3).join('\n'),
        `the console at ${fraction}`);
    }
    assertEqual(await page.$eval('#console', (box) => box.tabIndex), 0, 'the keyboard can scroll it');
  });
  await checkAccessible(page, 'page with a windowed console');

  await check('Link again with the same inputs while they link: ignored, one run, no new worker', async () => {
    const workers = [];
    const onWorker = (worker) => workers.push(worker);
    page.on('worker', onWorker);
    const before = Number(await page.getAttribute('#results', 'data-run'));
    try {
      const busy = await clicksApart(page, 6, 40, false);
      await page.waitForSelector(`#results[data-run="${before + 1}"]`, { timeout: 60000 });
      await page.waitForTimeout(500);
      assert(busy.every(Boolean), `a click after the run had ended (${busy})`);
      assertEqual(await page.getAttribute('#results', 'data-run'), String(before + 1), 'runs shown');
      assertEqual(workers.length, 0, 'workers started');
      const ms = await page.evaluate(() => Number(document.getElementById('results').dataset.linkMs));
      console.log(`      six clicks, 40 ms apart: the result ${Math.round(ms)} ms after the first`);
    } finally {
      page.off('worker', onWorker);
    }
  });

  await check('Link with other inputs while a run goes on: it is stopped, the last one run on one fresh worker', async () => {
    const workers = [];
    const onWorker = (worker) => workers.push(worker);
    page.on('worker', onWorker);
    const before = Number(await page.getAttribute('#results', 'data-run'));
    try {
      const busy = await clicksApart(page, 6, 40, true);
      await page.waitForSelector(`#results[data-run="${before + 1}"]`, { timeout: 60000 });
      await page.waitForTimeout(500);
      assert(busy.every(Boolean), `a click after the run had ended (${busy})`);
      assertEqual(await page.getAttribute('#results', 'data-run'), String(before + 1), 'runs shown');
      assertEqual(workers.length, 1, 'workers started');
      const ms = await page.evaluate(() => Number(document.getElementById('results').dataset.linkMs));
      console.log(`      six clicks with other inputs, 40 ms apart: the result ${Math.round(ms)} ms after the last`);
      assertEqual((await pageCommand(page)).includes('-w'), true, 'the last command line has -w');
      assertEqual(await page.getAttribute('#results', 'data-stale'), null, 'the result is of the last one');
    } finally {
      page.off('worker', onWorker);
      await page.uncheck('#no-warnings');
      await page.uncheck('#relocations');
    }
  });

  await check('a valid program of 50 MB: no main-thread task over 200 ms, its records quoted', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-50mb-'));
    try {
      const file = path.join(dir, 'big.obj');
      const length = 0x10000;
      const text = [`HBIG   000000${length.toString(16).toUpperCase().padStart(6, '0')}`, 'DBIGSYM000000'];
      const record = `T%06X1E${'4B'.repeat(30)}`;
      let size = 0;
      while (size < 50 * 1024 * 1024) {
        for (let at = 0; at + 30 <= length && size < 50 * 1024 * 1024; at += 30) {
          const line = record.replace('%06X', at.toString(16).toUpperCase().padStart(6, '0'));
          text.push(line);
          size += line.length + 1;
        }
      }
      for (let at = 0; at < 0x1000; at += 3) {
        text.push(`M${at.toString(16).toUpperCase().padStart(6, '0')}05+BIG   `);
      }
      text.push('E000000', '');
      fs.writeFileSync(file, text.join('\n'));
      const native = runNative(options.native, ['big.obj', '-a', '0'], [file]);
      assertEqual(native.status, 0, `native exit status (${native.stdout})`);
      await setFiles(page, [file]);
      await page.fill('#address', '0');
      const clicked = await page.evaluate(() => performance.now());
      await link(page);
      await page.waitForSelector('#results[data-texts="ready"]', { state: 'attached', timeout: 60000 });
      for (const part of ['#load-map-box', '#memory-map-frame', '#dump']) {
        await page.locator(part).scrollIntoViewIfNeeded();
        await afterTwoFrames(page);
      }
      await page.hover('#dump .cell[data-address="0001"]');
      await until(page, () => document.querySelector('#dump-detail pre.context'));
      const quoted = await page.textContent('#dump-detail pre.context');
      assert(quoted.includes('M00000005+BIG'), `the record quoted: ${quoted}`);
      const over = (await longTasksSince(page, clicked)).filter((task) => task.duration > 200);
      assertEqual(over.map((task) => Math.round(task.duration)).join(' '), '', 'tasks over 200 ms');
      const saved = await saveReport(page);
      assert(saved.bytes.equals(native.report), 'the saved report is the native one');
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

// Clicks Link `count` times, `apart` ms apart, in the page itself (so that the test's own round
// trips do not space them); with `change`, -w is switched before each click but the first.
// Returns, for each click but the first, whether a run was going on when it came.
async function clicksApart(page, count, apart, change) {
  return page.evaluate(([n, ms, switching]) => new Promise((resolve) => {
    const busy = [];
    let done = 0;
    const click = () => {
      if (done > 0) {
        busy.push(document.body.classList.contains('busy'));
        if (switching) {
          document.getElementById('no-warnings').click();
        }
      }
      document.getElementById('link').click();
      if (++done < n) {
        setTimeout(click, ms);
      } else {
        resolve(busy);
      }
    };
    click();
  }), [count, apart, change]);
}

function objectFilesOf(dir) {
  return fs.readdirSync(dir).filter((name) => name.endsWith('.obj')).sort().map((name) => path.join(dir, name));
}

// ------------------------------------------------------------------ Firefox ESR

// ------------------------------------------------------------------ the editor, share links, the last session

// Runs the native zendrel on `args` over files given by name and bytes ({NAME: Buffer}).
function runNativeOn(native, args, contents) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-in-'));
  try {
    const files = Object.entries(contents).map(([name, bytes]) => {
      fs.writeFileSync(path.join(dir, name), bytes);
      return path.join(dir, name);
    });
    return runNative(native, args, files);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Waits for the next run to be shown (one started by the page itself, after an edit).
async function nextRun(page, before) {
  await page.waitForSelector(`#results[data-run="${before + 1}"]`, { timeout: 60000 });
}

async function runsShown(page) {
  return Number((await page.getAttribute('#results', 'data-run')) || 0);
}

// The editor's state: the file open, its text, where the cursor is and what is said there.
async function editorState(page) {
  return page.evaluate(() => {
    const area = document.getElementById('editor-text');
    const before = area.value.slice(0, area.selectionStart).split('\n');
    return {
      name: document.getElementById('editor-name').textContent,
      text: area.value,
      line: before.length,
      column: before[before.length - 1].length + 1,
      focused: document.activeElement === area,
      position: document.getElementById('editor-position').textContent
    };
  });
}

async function checkAccessibleNow(page, what) {
  const violations = await accessibilityViolations(page);
  assert(violations.length === 0, `axe-core on the ${what}:\n${violations.join('\n')}`);
}

async function editorAndSharing(browser, context, page, options) {
  const mainText = fs.readFileSync(path.join(examples, 'main.obj'), 'latin1');
  const libText = fs.readFileSync(path.join(examples, 'lib.obj'), 'latin1');
  await page.check('#auto-link');

  await check('editor: editing a file fixes a failing link; a diagnostic\'s place opens the file there', async () => {
    await setFiles(page, [path.join(examples, 'main.obj'), path.join(examples, 'lib.obj')]);
    await page.fill('#address', '1000');
    await link(page);
    assertEqual(await page.getAttribute('#results', 'data-status'), '0', 'the example links');
    // Break lib.obj: its section no longer gives the name main.obj refers to.
    await page.click('#file-list li[data-name="lib.obj"] .edit');
    let shown = await editorState(page);
    assertEqual(shown.name, 'lib.obj', 'the file open');
    assertEqual(shown.text, libText, 'its text');
    let runs = await runsShown(page);
    await page.fill('#editor-text', libText.replace('HSUMTAB', 'HSUMTAX'));
    await nextRun(page, runs);
    assertEqual(await page.getAttribute('#results', 'data-status'), '1', 'the broken file fails');
    const location = '#diagnostics > li:first-child > .where .location';
    assertEqual(await page.textContent(location), 'main.obj:6:11', 'where the first error is');
    // Its place: the file opens there, the cursor on the column, the field marked.
    await page.click(location);
    shown = await editorState(page);
    assertEqual(`${shown.name} ${shown.line}:${shown.column} ${shown.focused}`, 'main.obj 6:11 true',
      'the editor at the error');
    assert(shown.position.startsWith('Line 6, column 11: M (modification) record, reference number ' +
      '(columns 11-12). error: Unresolved External Symbol \'SUMTAB\''), shown.position);
    const marked = await page.evaluate(() => ({
      errors: [...document.querySelectorAll('#editor-highlight .mark-error')].map((s) => s.textContent),
      gutter: [...document.querySelectorAll('#editor-gutter-lines .mark-error')].map((d) => d.textContent),
      notes: [...document.querySelectorAll('#editor-marks .mark-note')].map((li) => li.textContent)
    }));
    assertEqual(marked.errors.join(' '), '03', 'the error underlined: the reference number');
    assertEqual(marked.gutter.join(' '), '6', 'and its line in the gutter');
    assert(marked.notes.some((note) => note.startsWith('3:4 note: \'SUMTAB\' is named here')),
      `the note on the refer record listed: ${marked.notes}`);
    assertEqual(new Set(marked.notes).size, marked.notes.length, 'each note listed once');
    await checkAccessibleNow(page, 'editor with a failing run\'s marks');
    if (options.screenshots) {
      fs.mkdirSync(options.screenshots, { recursive: true });
      await page.locator('#editor').screenshot({ path: path.join(options.screenshots, 'web-editor.png') });
    }
    // Fixed in main.obj: the note's place is the refer record's name, typed over.
    await page.click('#diagnostics > li:first-child .notes > li:first-child .location');
    shown = await editorState(page);
    assertEqual(`${shown.line}:${shown.column}`, '3:4', 'the note\'s place');
    runs = await runsShown(page);
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Shift+ArrowRight');
    }
    await page.keyboard.type('SUMTAX');
    await nextRun(page, runs);
    await until(page, () => document.getElementById('results').dataset.stale === undefined &&
      document.getElementById('results').dataset.status === '0');
    assertEqual(await page.getAttribute('#results', 'data-status'), '0', 'the edited files link');
    const edited = { 'main.obj': Buffer.from(mainText.replace('R03SUMTAB', 'R03SUMTAX'), 'latin1'),
      'lib.obj': Buffer.from(libText.replace('HSUMTAB', 'HSUMTAX'), 'latin1') };
    const native = runNativeOn(options.native, await pageCommand(page), edited);
    assertEqual(native.status, 0, 'the native run of the edited files');
    assertEqual(await page.textContent('#console'), native.stdout, 'console');
    assert((await saveReport(page)).bytes.equals(native.report), 'the report is the native one');
    const saved = await saveReport(page, '#editor-download');
    assertEqual(saved.name, 'main.obj', 'the edited file\'s name');
    assert(saved.bytes.equals(edited['main.obj']), `the edited file as it now is: ${saved.bytes}`);
    assertEqual(await page.textContent('#file-list li[data-name="main.obj"] .file-size'),
      `${edited['main.obj'].length} bytes`, 'its size in the list');
  });

  await check('editor: a new file, its records pasted in, fixes the run; CR LF line ends kept', async () => {
    await setFiles(page, [path.join(examples, 'main.obj')]);
    await link(page);
    assertEqual(await page.getAttribute('#results', 'data-status'), '1', 'main.obj alone fails');
    await page.fill('#new-file-name', 'main.obj');
    await page.click('#new-file');
    assert(await page.isVisible('#new-file-error'), 'a name in the list already is refused');
    await page.fill('#new-file-name', 'lib2.obj');
    await page.click('#new-file');
    assert(await page.isHidden('#new-file-error'), 'a new name is taken');
    let shown = await editorState(page);
    assertEqual(`${shown.name} ${shown.text.length} ${shown.focused}`, 'lib2.obj 0 true', 'an empty file open');
    assertEqual((await fileOrder(page)).join(' '), 'main.obj lib2.obj', 'added to the list');
    await checkAccessibleNow(page, 'editor with a new file');
    const runs = await runsShown(page);
    const crlf = libText.replace(/\n/g, '\r\n');
    await page.keyboard.insertText(libText); // as a paste puts it in
    await nextRun(page, runs);
    await until(page, () => document.getElementById('results').dataset.status === '0');
    const native = runNativeOn(options.native, await pageCommand(page),
      { 'main.obj': Buffer.from(mainText, 'latin1'), 'lib2.obj': Buffer.from(libText, 'latin1') });
    assertEqual(await page.textContent('#console'), native.stdout, 'console');
    // A file whose lines end in CR LF is edited as lines and saved with CR LF.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-crlf-'));
    try {
      fs.writeFileSync(path.join(dir, 'crlf.obj'), crlf, 'latin1');
      await setFiles(page, [path.join(examples, 'main.obj'), path.join(dir, 'crlf.obj')]);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    await page.click('#file-list li[data-name="crlf.obj"] .edit');
    shown = await editorState(page);
    assertEqual(shown.text, libText, 'edited as lines');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('*');
    const saved = await saveReport(page, '#editor-download');
    assertEqual(saved.bytes.toString('latin1'), crlf + '*', 'saved with its CR LF');
    await page.click('#editor-close');
  });

  await check('editor: each record\'s fields told apart by column, and named at the cursor', async () => {
    await page.uncheck('#auto-link');
    await setFiles(page, []);
    await page.fill('#new-file-name', 'kinds.obj');
    await page.click('#new-file');
    await page.keyboard.insertText(mainText + 'M00000105+SUMTAB\n');
    await page.keyboard.press('Control+Home');
    await afterTwoFrames(page);
    assertEqual(await page.$eval('#editor-text', (area) => area.style.height), '272px',
      'the box grown to its 12 lines and one');
    const drawn = await page.$$eval('#editor-highlight', ([layer]) => layer.innerHTML.split('\n')
      .map((line) => {
        const box = document.createElement('div');
        box.innerHTML = line;
        return [...box.children].map((span) => `${span.className.replace('f-', '')}:${span.textContent}`).join(' ');
      }));
    const expected = [
      'kind:H name:MAIN   addr:000000 len:000010',
      'kind:D name:RESULT addr:000007',
      'kind:R ref:03 name:SUMTAB ref:04 name:TABLE  ref:05 name:COUNT',
      'kind:T addr:000000 len:07 code:4B code2:10 code:00 code2:00 code:3F code2:2F code:FD',
      'kind:T addr:00000A len:06 code:00 code2:00 code:00 code2:00 code:00 code2:00',
      'kind:M addr:000001 len:05 sign:+ ref:03',
      'kind:M addr:00000A len:06 sign:+ ref:04',
      'kind:M addr:00000D len:06 sign:+ ref:05',
      'kind:M addr:00000D len:06 sign:- ref:04',
      'kind:E addr:000000',
      'kind:M addr:000001 len:05 sign:+ name:SUMTAB'
    ];
    assertEqual(drawn.slice(0, expected.length).join('\n'), expected.join('\n'), 'the fields drawn');
    // The cursor, moved by keys, names the record and field it is on.
    const places = [
      [1, 1, 'H (header) record, its letter (column 1)'],
      [1, 8, 'H (header) record, start address (columns 8-13)'],
      [1, 19, 'H (header) record, length of the section (columns 14-19)'],
      [2, 13, 'D (define) record, its address (columns 8-13)'],
      [3, 10, 'R (refer) record, reference number (columns 10-11)'],
      [4, 8, 'T (text) record, length in bytes (columns 8-9)'],
      [4, 12, 'T (text) record, object code, byte 2 (columns 12-13)'],
      [9, 10, 'M (modification) record, sign (column 10)'],
      [10, 2, 'E (end) record, address of the first instruction (columns 2-7)'],
      [11, 11, 'M (modification) record, name (columns 11-16)']
    ];
    for (const [line, column, said] of places) {
      await page.keyboard.press('Control+Home');
      for (let i = 1; i < line; i++) {
        await page.keyboard.press('ArrowDown');
      }
      for (let i = 1; i < column; i++) {
        await page.keyboard.press('ArrowRight');
      }
      assertEqual(await page.textContent('#editor-position'), `Line ${line}, column ${column}: ${said}`,
        `at ${line}:${column}`);
    }
    await page.click('#editor-close');
    await page.check('#auto-link');
  });

  await check('editor: a long file edited 1000 lines at a time, a diagnostic\'s place on a later page', async () => {
    await page.check('#auto-link');
    const lines = ['HPROG  000000000100'];
    for (let i = 1; i < 2344; i++) {
      lines.push(`T00000001${(i % 256).toString(16).toUpperCase().padStart(2, '0')}`);
    }
    lines.push('T0000ZZ01AA', ...Array(150).fill('T00000001AA'), 'E000000');
    const text = lines.join('\n') + '\n';
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-long-'));
    try {
      fs.writeFileSync(path.join(dir, 'long.obj'), text, 'latin1');
      await setFiles(page, [path.join(dir, 'long.obj')]);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    await page.fill('#address', '0');
    await link(page);
    const location = '#diagnostics > li:first-child > .where .location';
    assertEqual(await page.textContent(location), 'long.obj:2345:6', 'the warning');
    await page.click(location);
    let shown = await editorState(page);
    assertEqual(await page.textContent('#editor-lines'), 'Lines 2001-2497 of 2497', 'the page open');
    assertEqual(`${shown.line + 2000}:${shown.column}`, '2345:6', 'the cursor');
    assert(shown.position.startsWith('Line 2345, column 6: T (text) record, start address (columns 2-7). ' +
      'warning: not a hex digit'), shown.position);
    const marked = await page.evaluate(() => ({
      field: [...document.querySelectorAll('#editor-highlight .mark-warning')].map((s) => s.textContent).join(''),
      gutter: [...document.querySelectorAll('#editor-gutter-lines .mark-warning')].map((d) => d.textContent).join(' ')
    }));
    assertEqual(`${marked.field} ${marked.gutter}`, 'ZZ 2345', 'the field from the column on, and its line, marked');
    await page.click('#editor-prev');
    assertEqual(await page.textContent('#editor-lines'), 'Lines 1001-2000 of 2497', 'the page before');
    assertEqual(await page.$eval('#editor-text', (area) => area.value.split('\n')[0]), lines[1000], 'its first line');
    assertEqual(await page.$eval('#editor-gutter-lines div', (div) => div.textContent), '1001', 'numbered so');
    // Fixed on its page; the file downloads whole.
    const runs = await runsShown(page);
    await page.click(location);
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.type('00');
    await nextRun(page, runs);
    await until(page, () => document.getElementById('results').dataset.stale === undefined);
    assertEqual(await page.isHidden('#diagnostics-part'), true, 'no warning left');
    const saved = await saveReport(page, '#editor-download');
    assertEqual(saved.bytes.toString('latin1'), text.replace('T0000ZZ', 'T000000'), 'the whole file, edited');
    await page.click('#editor-close');
  });

  // A name with an escape sequence and markup: kept as it is, shown escaped.
  const oddName = '<i>\u001b[31mx&amp;.obj';
  const oddShown = '<i>\\x1B[31mx&amp;.obj';
  let shared = null;
  await check('share: a link opened in a fresh browser context restores the inputs, options and result', async () => {
    await page.check('#auto-link');
    await setFiles(page, [path.join(examples, 'main.obj')]);
    await page.fill('#new-file-name', oddName);
    await page.click('#new-file');
    await page.keyboard.insertText(libText);
    await page.selectOption('#file-list li:nth-child(2) select.role', 'library');
    assertEqual(await page.textContent('#file-list li:nth-child(2) .file-name'), oddShown, 'shown escaped');
    assertEqual(await page.textContent('#editor-name'), oddShown, 'in the editor too');
    await page.fill('#address', '2000');
    await page.check('#relocations');
    await page.check('#emit-object');
    await link(page);
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('share-link').value !== '');
    const url = await page.inputValue('#share-link');
    const said = await page.textContent('#share-size');
    assert(new RegExp(`\\(\\d+\\.\\d KB, ${url.length} characters\\)`).test(said), said);
    assert(url.startsWith(pathToFileURL(options.page).href + '#session='), url.slice(0, 200));
    assertEqual(await page.evaluate(() => location.href), url, 'the address bar holds it');
    await checkAccessibleNow(page, 'page with a share link');
    shared = {
      url,
      command: await page.textContent('#command'),
      console: await page.textContent('#console'),
      report: (await saveReport(page)).bytes,
      object: (await saveReport(page, '#save-object')).bytes
    };
    const args = ['main.obj', '-l', oddName, '-a', '2000', '--relocations', '--emit-object', 'absolute.obj'];
    const native = runNativeOn(options.native, args, { 'main.obj': Buffer.from(mainText, 'latin1'), [oddName]: Buffer.from(libText, 'latin1') });
    assertEqual(shared.console, native.stdout, 'the page\'s run is the command\'s');
    const fresh = await browser.newContext({ acceptDownloads: true });
    try {
      let other = await fresh.newPage();
      const errors = [];
      other.on('pageerror', (error) => errors.push(error.message));
      await other.goto(url);
      await other.waitForSelector('#results[data-run="1"]', { timeout: 60000 });
      const restored = await other.evaluate(() => ({
        files: [...document.querySelectorAll('#file-list li')].map((li) =>
          li.querySelector('.file-name').textContent + '|' + li.dataset.role),
        address: document.getElementById('address').value,
        boxes: [...document.querySelectorAll('#options input[type=checkbox], #auto-link')]
          .map((box) => box.id + '=' + box.checked).join(' ')
      }));
      assertEqual(restored.files.join(' '), `main.obj|object ${oddShown}|library`, 'the files');
      assertEqual(restored.address, '2000', 'the address');
      assertEqual(restored.boxes, 'relocations=true no-warnings=false emit-object=true ' +
        'emit-relocatable=false emit-json=false auto-link=true', 'the options');
      assertEqual(await other.textContent('#command'), shared.command, 'the command line');
      assertEqual(await other.textContent('#console'), shared.console, 'the console');
      assert((await saveReport(other)).bytes.equals(shared.report), 'the report');
      assert((await saveReport(other, '#save-object')).bytes.equals(shared.object), 'absolute.obj');
      // A damaged link says so and changes nothing.
      await other.close();
      other = await fresh.newPage();
      other.on('pageerror', (error) => errors.push(error.message));
      await other.goto(pathToFileURL(options.page).href + '#session=d.AAAA');
      await other.waitForSelector('body[data-core]');
      await until(other, () => /could not be opened/.test(document.getElementById('status').textContent));
      const status = await other.textContent('#status');
      assert(/^This page's link could not be opened: .*damaged/.test(status), status);
      assertEqual(await other.$$eval('#file-list li', (items) => items.length), 0, 'no files');
      assert(errors.length === 0, errors.join('\n'));
    } finally {
      await fresh.close();
    }
  });

  await check('share: a change after Share takes the link out of the address bar and the box', async () => {
    assert(await page.isVisible('#share-box'), 'the link on show');
    await page.uncheck('#emit-object');
    assertEqual(await page.evaluate(() => location.hash), '', 'the address bar');
    assert(await page.isHidden('#share-box'), 'the box');
    assert((await page.textContent('#share-size')).startsWith('Changed since the link was made'),
      await page.textContent('#share-size'));
  });

  await check('share: a link too big for an address bar says so instead', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-big-'));
    try {
      // 40 KB of bytes that do not compress.
      const noise = Buffer.alloc(40 * 1024);
      for (let i = 0, x = 12345; i < noise.length; i++) {
        x = (Math.imul(x, 1103515245) + 12345) >>> 0;
        noise[i] = x >>> 24;
      }
      fs.writeFileSync(path.join(dir, 'noise.obj'), noise);
      await setFiles(page, [path.join(dir, 'noise.obj')]);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    const before = await page.evaluate(() => location.hash);
    await page.click('#share');
    await page.waitForFunction(() => /Too big/.test(document.getElementById('share-size').textContent));
    const said = await page.textContent('#share-size');
    assert(/^Too big to share as a link: it would be \d+\.\d KB, over the 32 KB an address bar takes/.test(said), said);
    assert(await page.isHidden('#share-box'), 'no link offered');
    assertEqual(await page.evaluate(() => location.hash), before, 'the address bar as it was');
  });

  await check('share: a link that holds no session of the page says why and changes nothing', async () => {
    // A session as the page packs it: the head's length, the head, the files' bytes.
    const packed = (head, body = Buffer.alloc(0), length = null) => {
      const text = Buffer.from(typeof head === 'string' ? head : JSON.stringify(head));
      const size = Buffer.alloc(4);
      size.writeUInt32LE(length === null ? text.length : length);
      return 'd.' + zlib.deflateRawSync(Buffer.concat([size, text, body])).toString('base64url');
    };
    const good = { version: 1, files: [{ name: 'a.obj', role: 'object', size: 3 }], address: '0', options: [] };
    const bad = [
      ['cut short', packed(good, Buffer.from('abc'), 1000)],
      ['its head is no JSON', packed('{"version": 1,', Buffer.from('abc'))],
      ['its head is not the one this page writes', packed({ ...good, version: 2 }, Buffer.from('abc'))],
      ['a file of it is not as this page writes one',
        packed({ ...good, files: [{ name: 'a.obj', role: 'program', size: 3 }] }, Buffer.from('abc'))],
      ['a file of it is not as this page writes one', packed(good, Buffer.from('ab'))],
      ['bytes left over', packed(good, Buffer.from('abcd'))]
    ];
    const fresh = await browser.newContext();
    try {
      for (const [why, data] of bad) {
        const other = await fresh.newPage();
        await other.goto(pathToFileURL(options.page).href + '#session=' + data);
        await until(other, () => /could not be opened/.test(document.getElementById('status').textContent));
        assertEqual(await other.textContent('#status'), 'This page\'s link could not be opened: it holds no ' +
          `session of this page (${why}).`, why);
        assertEqual(await other.$$eval('#file-list li', (items) => items.length), 0, `${why}: no files`);
        await other.close();
      }
      // The same packing with a good head is taken: the check above is of the faults alone.
      const other = await fresh.newPage();
      await other.goto(pathToFileURL(options.page).href + '#session=' + packed(good, Buffer.from('abc')));
      await other.waitForSelector('#results[data-run="1"]', { timeout: 60000 });
      assertEqual(await other.textContent('#command'), 'zendrel a.obj -a 0', 'the good link');
    } finally {
      await fresh.close();
    }
  });

  await check('session: one too big for localStorage is kept in IndexedDB and restored', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-idb-'));
    const noise = Buffer.alloc(700 * 1024);
    for (let i = 0, x = 99; i < noise.length; i++) {
      x = (Math.imul(x, 1103515245) + 12345) >>> 0;
      noise[i] = x >>> 24;
    }
    try {
      fs.writeFileSync(path.join(dir, 'noise.obj'), noise);
      await setFiles(page, [path.join(dir, 'noise.obj')]);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    const changed = await page.evaluate(() => Date.now());
    await until(page, (after) => {
      const kept = JSON.parse(localStorage.getItem('zendrel.session') || 'null');
      return kept && kept.saved >= after && kept.where === 'indexeddb';
    }, changed);
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('zendrel.session')));
    assertEqual(`${kept.where} ${kept.data}`, 'indexeddb undefined', 'where it is kept');
    const next = await context.newPage();
    try {
      await next.goto(pathToFileURL(options.page).href);
      await next.waitForSelector('body[data-core="ready"]');
      await next.uncheck('#auto-link');
      await next.click('#restore-session');
      await next.waitForSelector('#file-list li[data-name="noise.obj"]');
      await next.click('#file-list li .edit');
      await next.waitForSelector('#editor:not([hidden])');
      const saved = await saveReport(next, '#editor-download');
      assert(saved.bytes.equals(noise), 'the file restored byte for byte');
    } finally {
      await next.close();
    }
  });

  await check('session: the last session is offered on the next visit, and restored', async () => {
    await setFiles(page, [path.join(examples, 'main.obj')]);
    await page.fill('#new-file-name', oddName);
    await page.click('#new-file');
    await page.keyboard.insertText(libText);
    await page.selectOption('#file-list li:nth-child(2) select.role', 'library');
    await page.fill('#address', '2000');
    await page.check('#relocations');
    await page.check('#emit-object');
    await link(page);
    const linked = await page.evaluate(() => Date.now());
    await until(page, (after) => {
      const kept = JSON.parse(localStorage.getItem('zendrel.session') || 'null');
      return kept && kept.saved >= after && kept.data;
    }, linked);
    const next = await context.newPage();
    try {
      await next.goto(pathToFileURL(options.page).href);
      await next.waitForSelector('body[data-core="ready"]');
      assert(await next.isVisible('#session-offer'), 'the last session is offered');
      const about = await next.textContent('#session-about');
      assert(about.startsWith(`2 files: main.obj, ${oddShown}; kept `), about);
      assertEqual(await next.$$eval('#file-list li', (items) => items.length), 0, 'not restored unasked');
      await checkAccessibleNow(next, 'page offering the last session');
      await next.click('#restore-session');
      await next.waitForSelector('#results[data-run="1"]', { timeout: 60000 });
      assertEqual(await next.textContent('#command'), shared.command, 'the command line');
      assertEqual(await next.textContent('#console'), shared.console, 'the console');
      assert((await saveReport(next)).bytes.equals(shared.report), 'the report');
      assert(await next.isHidden('#session-offer'), 'offered no more');
      // Forgotten, it is offered no more.
      const third = await context.newPage();
      await third.goto(pathToFileURL(options.page).href);
      await third.waitForSelector('body[data-core="ready"]');
      await third.click('#forget-session');
      assertEqual(await third.evaluate(() => localStorage.getItem('zendrel.session')), null, 'forgotten');
      await third.close();
    } finally {
      await next.close();
    }
    await page.uncheck('#relocations');
    await page.uncheck('#emit-object');
    await page.uncheck('#auto-link');
  });
}

function findFirefox() {
  return findProgram('ZENDREL_FIREFOX', ['firefox-esr', 'firefox']);
}

// A static server for the page's folder on the loopback, for the checks over http.
async function servePage(options) {
  const http = await import('node:http');
  const dir = path.dirname(options.page);
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname).slice(1) || 'index.html';
    const file = path.join(dir, path.basename(name));
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/${path.basename(options.page)}`, server };
}

// The same page in Firefox ESR, from disk and over http: the core in its worker, the bundled
// example linked as the command links it (console, load map, dump), a bad address refused, a
// change marking the result out of date, and no error logged.
async function firefox(options) {
  const executable = findFirefox();
  if (!executable) {
    await check('firefox: Firefox ESR is installed', async () => {
      throw new Error('no firefox-esr on PATH and ZENDREL_FIREFOX is not set');
    });
    return;
  }
  if (typeof WebSocket !== 'function') {
    await check('firefox: this node has a WebSocket', async () => {
      throw new Error('run node 22, or node 20 with --experimental-websocket');
    });
    return;
  }
  const { launchFirefox } = await import('./firefox_bidi.mjs');
  let browser;
  try {
    browser = await launchFirefox(executable);
  } catch (error) {
    await check('firefox: Firefox ESR starts', async () => { throw error; });
    return;
  }
  console.log(`      ${executable}: Firefox ${browser.version}`);
  const served = await servePage(options);
  const example = ['main.obj', 'lib.obj'].map((name) => path.join(examples, name));
  const native = runNative(options.native, ['main.obj', 'lib.obj', '-a', '1000'], example);
  try {
    for (const [how, url] of [['from disk', pathToFileURL(options.page).href], ['over http', served.url]]) {
      await check(`firefox: ${how}, the bundled example links as the command does`, async () => {
        await browser.goto(url);
        await browser.waitFor("document.body.dataset.core");
        assertEqual(await browser.evaluate('document.body.dataset.core + " " + document.body.dataset.coreIn'),
          'ready worker', 'the core');
        await browser.evaluate("document.getElementById('try-example').click()");
        await browser.waitFor("document.getElementById('results').dataset.run === '1'");
        const shown = await browser.evaluate(`({
          command: document.getElementById('command').textContent,
          console: document.getElementById('console').textContent,
          map: [...document.querySelectorAll('#load-map tbody tr')].map((tr) =>
            [...tr.cells].map((td) => td.textContent.trim()).join('|')),
          dump: [...document.querySelectorAll('#dump .dump-row')].map((row) =>
            row.textContent.trim().split(/\\s+/).join(' ')),
          blocks: document.querySelectorAll('#memory-map rect.block').length
        })`);
        assertEqual(shown.command, 'zendrel main.obj lib.obj -a 1000', 'command');
        assertEqual(shown.console, native.stdout, 'console');
        assertEqual(shown.map.length, 7, 'load map rows');
        assertEqual(shown.dump.join('\n'), dumpRows(native.report).join('\n'), 'dump rows');
        assertEqual(shown.blocks, 3, 'memory map blocks');
        // The result's heading has the focus after the example's link, and ? opens the help.
        const keyboard = await browser.evaluate(`(() => {
          const focused = document.activeElement.id;
          document.body.dispatchEvent(new KeyboardEvent('keydown', { key: '?', bubbles: true }));
          const open = document.getElementById('help').open;
          document.getElementById('help-close').click();
          return [focused, open, document.getElementById('help').open];
        })()`);
        assertEqual(keyboard.join(' '), 'results-heading true false', 'focus after Link, help opened and closed');
        const refused = await browser.evaluate(`(() => {
          const address = document.getElementById('address');
          address.value = 'zz';
          address.dispatchEvent(new Event('input'));
          return [document.getElementById('link').disabled, !document.getElementById('address-error').hidden,
            document.getElementById('results').dataset.stale];
        })()`);
        assertEqual(refused.join(' '), 'true true true', 'zz: Link refused, said, result stale');
        // The run view's machine, in a worker of its own: ready, then one Step.
        await browser.waitFor("document.getElementById('run-view').dataset.executed === '0' && " +
          "document.getElementById('run-view').dataset.busy === 'false'");
        await browser.evaluate("document.getElementById('run-step').click()");
        await browser.waitFor("document.getElementById('run-view').dataset.executed === '1'");
        const registers = await browser.evaluate("document.getElementById('run-view').dataset.registers");
        assert(/^A=[0-9A-F]{6} X=[0-9A-F]{6} L=[0-9A-F]{6} .* SW=[0-9A-F]{6}$/.test(registers),
          `the run view's registers after a step: ${registers}`);
        assert(browser.errors.length === 0, browser.errors.join('\n'));
      });
      await check(`firefox: ${how}, an edit links again; a diagnostic's place opens its file there`, async () => {
        const done = (status) => `document.getElementById('results').dataset.status === '${status}' && ` +
          "document.getElementById('results').dataset.stale === undefined && !document.body.classList.contains('busy')";
        const editLib = (from, to) => browser.evaluate(`(() => {
          document.querySelector('#file-list li[data-name="lib.obj"] .edit').click();
          const area = document.getElementById('editor-text');
          area.value = area.value.replace('${from}', '${to}');
          area.dispatchEvent(new Event('input'));
        })()`);
        await browser.evaluate(`(() => {
          const address = document.getElementById('address');
          address.value = '1000';
          address.dispatchEvent(new Event('input'));
        })()`);
        await browser.waitFor(done(0));
        await editLib('HSUMTAB', 'HSUMTAX');
        await browser.waitFor(done(1));
        const place = await browser.evaluate(`(() => {
          document.querySelector('#diagnostics > li:first-child > .where .location').click();
          const area = document.getElementById('editor-text');
          return [document.getElementById('editor-name').textContent, area.selectionStart,
            document.activeElement === area, document.querySelector('#editor-highlight .mark-error').textContent];
        })()`);
        const mainLines = fs.readFileSync(path.join(examples, 'main.obj'), 'latin1').split('\n');
        const offset = mainLines.slice(0, 5).join('\n').length + 1 + 10;
        assertEqual(place.join(' '), `main.obj ${offset} true 03`, 'main.obj open at 6:11, its field underlined');
        await editLib('HSUMTAX', 'HSUMTAB');
        await browser.waitFor(done(0));
        assertEqual(await browser.evaluate("document.getElementById('console').textContent"), native.stdout,
          'the console once fixed');
        assert(browser.errors.length === 0, browser.errors.join('\n'));
      });
      await check(`firefox: ${how}, a share link opens the same run; the last session is offered`, async () => {
        await browser.evaluate(`(() => {
          const address = document.getElementById('address');
          address.value = '1000';
          address.dispatchEvent(new Event('input'));
          document.getElementById('share').click();
        })()`);
        await browser.waitFor("document.getElementById('share-link').value !== ''");
        const link = await browser.evaluate("document.getElementById('share-link').value");
        assert(link.startsWith(url + '#session='), link.slice(0, 200));
        await browser.goto('about:blank');
        await browser.goto(link);
        await browser.waitFor("document.getElementById('results').dataset.run === '1'");
        const shown = await browser.evaluate(`({
          command: document.getElementById('command').textContent,
          console: document.getElementById('console').textContent
        })`);
        assertEqual(shown.command, 'zendrel main.obj lib.obj -a 1000', 'command');
        assertEqual(shown.console, native.stdout, 'console');
        // The session is kept as the page goes: the next visit offers it.
        await browser.goto('about:blank');
        await browser.goto(url);
        await browser.waitFor("document.body.dataset.core === 'ready'");
        const offer = await browser.evaluate(`[!document.getElementById('session-offer').hidden,
          document.getElementById('session-about').textContent]`);
        assert(offer[0] && offer[1].startsWith('2 files: main.obj, lib.obj'), `offered: ${offer}`);
        assert(browser.errors.length === 0, browser.errors.join('\n'));
      });
    }
  } finally {
    served.server.close();
    await browser.close();
  }
}

// ------------------------------------------------------------------ the run view

// The run view (web/run_view.js) on tests/web/run_view.obj at 1000 (STL RETADR; RD #4; JSUB
// TWICE; WD #5; RD #4; WD #5; J @RETADR; TWICE: ADDR A,A; RSUB), input "hi" on device 04, output
// on 05: stepped, stepped over, continued, stopped at a breakpoint, its registers line the
// command's; then tests/web/machine_loop.obj (the benchmark's counted loop, 9,999,994
// instructions) cancelled while it runs, and run whole.
const runViewObject = path.join(here, 'run_view.obj');
const machineLoopObject = path.join(here, 'machine_loop.obj');
// The line `zendrel --run` prints for run_view.obj, worked out by hand: it returns at step 9 from
// the J @RETADR at 001012; A the second byte read ('i'), L set by the JSUB at 001006.
const runViewRegisters =
  'A=000069 X=000000 L=001009 B=000000 S=000000 T=000000 F=000000000000 PC=001012 SW=000000';

// The native run with --run (and `extra` arguments) in a folder holding `files` and, as in.txt,
// `input`: its registers line, or null where this zendrel has no --run.
function nativeRegistersLine(native, files, args, input) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-run-'));
  try {
    const inputFile = path.join(dir, 'in.txt');
    fs.writeFileSync(inputFile, input);
    const run = runNative(native, args, files.concat([inputFile]));
    const line = run.stdout.split('\n').find((l) => /^A=[0-9A-F]{6} X=/.test(l));
    if (!line && /--run/.test(run.stderr) && run.status !== 0) {
      return null;
    }
    assert(line, `the native run printed no registers line:\n${run.stdout}${run.stderr}`);
    return line;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Waits for the run view to answer: not busy, with `executed` instructions run (if given).
async function runViewIdle(page, executed, timeout = 30000) {
  const extra = executed === undefined ? '' : `[data-executed="${executed}"]`;
  await page.waitForSelector(`#run-view[data-busy="false"]${extra}`, { timeout });
}

async function runView(page, options) {
  await page.uncheck('#auto-link');
  await setFiles(page, [runViewObject]);
  await page.fill('#address', '1000');
  await link(page);

  await check('run view: after a link the machine is ready at the first executable instruction', async () => {
    await page.waitForSelector('#run-view:not([hidden])');
    await runViewIdle(page, 0);
    assertEqual(await page.getAttribute('#run-view', 'data-pc'), '001000', 'PC');
    const instruction = await page.textContent('#run-instruction');
    assert(/001000\s+172017\s+STL 00101A/.test(instruction), instruction);
    assertEqual(await page.textContent('#run-reg-L'), 'FFFFFF', 'L');
  });

  // The devices: 04 holding "hi", 05 an output; given to the run by Reset.
  await page.click('#run-add-input');
  await page.fill('#run-input-device-0', '04');
  await page.dispatchEvent('#run-input-device-0', 'change');
  await page.fill('#run-input-text-0', 'hi');
  await page.click('#run-add-output');
  assertEqual(await page.inputValue('#run-output-device-0'), '05', 'the output device offered');
  await page.click('#run-reset');
  await runViewIdle(page, 0);

  await check('run view: Step executes one instruction, marks what it changed and announces it', async () => {
    await page.click('#run-step');
    await runViewIdle(page, 1);
    await page.click('#run-step');
    await runViewIdle(page, 2);
    // RD #4 read 'h' into A: A alone marked, and named so.
    assertEqual(await page.$$eval('.run-registers td.changed', (cells) => cells.map((c) => c.id).join(' ')),
      'run-reg-A', 'the registers marked');
    assertEqual(await page.textContent('#run-head-A'), 'A (changed)', 'the changed register\'s name');
    assertEqual(await page.textContent('#run-reg-A'), '000068', 'A');
    const announced = await page.textContent('#run-announce');
    assert(/^2 001003 D90004 RD #4 A=000068 RD 04:68$/.test(announced), `announced: ${announced}`);
    const instruction = await page.textContent('#run-instruction');
    assert(/Next: 001006\s+4B200C\s+JSUB TWICE/.test(instruction), instruction);
    // The current instruction's three bytes marked in the dump, and no others.
    await drawnPart(page, 'dump');
    assertEqual(await page.$$eval('#dump .cell.run-pc', (cells) => cells.map((c) => c.dataset.address).join(' ')),
      '1006 1007 1008', 'the bytes marked in the dump');
  });

  await check('run view: Step over runs the subroutine and stops after the JSUB; Continue runs to the end', async () => {
    await page.click('#run-step-over');
    await runViewIdle(page, 5);
    assertEqual(await page.getAttribute('#run-view', 'data-pc'), '001009', 'PC after stepping over');
    const announced = await page.textContent('#run-announce');
    await page.click('#run-continue');
    await runViewIdle(page, 9);
    assertEqual(await page.getAttribute('#run-view', 'data-stop'), 'ended', 'how it stopped');
    // Continue is not announced; Step is.
    assertEqual(await page.textContent('#run-announce'), announced, 'the announcement after Continue');
    const status = await page.textContent('#run-status');
    assert(status.startsWith('Run ended at step 9: returned to the loader.'), status);
    assertEqual(await page.getAttribute('#run-output-0', 'data-bytes'), 'D069', 'device 05\'s bytes');
    assertEqual(await page.textContent('#run-output-0'), '\\xD0i', 'device 05 as shown');
    assertEqual(await page.getAttribute('#run-step', 'aria-disabled'), 'true',
      'Step is unavailable once the run has ended');
    await page.click('#run-step', { force: true }); // as a user would, which playwright refuses
    await afterTwoFrames(page);
    assertEqual(await page.getAttribute('#run-view', 'data-executed'), '9', 'what Step did then');
  });

  await check('run view: the registers line is the one `zendrel --run` prints', async () => {
    const shown = await page.getAttribute('#run-view', 'data-registers');
    assertEqual(shown, runViewRegisters, 'the page\'s registers line');
    assertEqual(await page.textContent('#run-registers-line'), runViewRegisters, 'the line shown');
    const native = nativeRegistersLine(options.native, [runViewObject],
      ['run_view.obj', '-a', '1000', '--run', '--input-device', '04=in.txt', '--output-device', '05=out.bin'], 'hi');
    if (native === null) {
      console.log('      (this zendrel has no --run: compared with the line worked out by hand only)');
    } else {
      assertEqual(shown, native, 'the page\'s line against the native one');
    }
  });
  await checkAccessible(page, 'run view after a run');

  await check('run view: a breakpoint set on a dump byte stops Run before that instruction', async () => {
    await page.locator('#dump .cell[data-address="1009"]').scrollIntoViewIfNeeded();
    await page.dblclick('#dump .cell[data-address="1009"]');
    assertEqual(await page.getAttribute('#run-view', 'data-breakpoints'), '001009', 'the breakpoints');
    assert(await page.$('#dump .cell.breakpoint[data-address="1009"]'), 'the byte is marked');
    await page.click('#run-run');
    await runViewIdle(page, 5);
    assertEqual(await page.getAttribute('#run-view', 'data-stop'), 'breakpoint', 'how it stopped');
    assertEqual(await page.getAttribute('#run-view', 'data-pc'), '001009', 'PC');
    if (options.screenshots) { // the dump and the run view, stopped at the breakpoint
      await page.locator('#run-view').scrollIntoViewIfNeeded();
      const top = await page.locator('#run-view').boundingBox();
      const bottom = await page.locator('#dump').boundingBox();
      await page.screenshot({ path: path.join(options.screenshots, 'web-run.png'), fullPage: true,
        clip: { x: 0, y: top.y + (await page.evaluate(() => window.scrollY)) - 8, width: 1280,
          height: bottom.y + bottom.height - top.y + 16 } });
      console.log(`      screenshot written to ${path.join(options.screenshots, 'web-run.png')}`);
    }
    // Linked again (as an edit does), the breakpoint stays, and so do the devices.
    await link(page);
    await runViewIdle(page, 0);
    assertEqual(await page.getAttribute('#run-view', 'data-breakpoints'), '001009', 'the breakpoints relinked');
    await drawnPart(page, 'dump');
    assert(await page.$('#dump .cell.breakpoint[data-address="1009"]'), 'the byte is marked again');
    assertEqual(await page.inputValue('#run-input-text-0'), 'hi', 'the input device relinked');
    await page.click('#run-continue');
    await runViewIdle(page, 5);
    // B with the dump's cursor on it clears it again; Continue then runs to the end.
    await page.fill('#dump-goto', '1009');
    await page.click('#dump-goto-button');
    await page.focus('#dump');
    await page.keyboard.press('b');
    assertEqual(await page.getAttribute('#run-view', 'data-breakpoints'), '', 'the breakpoints after B');
    await page.keyboard.press('b');
    assertEqual(await page.getAttribute('#run-view', 'data-breakpoints'), '001009', 'the breakpoints after B again');
    await page.evaluate(() => window.zendrelRunView.toggleBreakpoint(0x1009));
    assertEqual(await page.getAttribute('#run-view', 'data-breakpoints'), '', 'the breakpoints');
    await page.click('#run-continue');
    await runViewIdle(page, 9);
  });

  await check('run view: Run to cursor stops before the instruction at the dump\'s cursor', async () => {
    await page.click('#run-reset');
    await runViewIdle(page, 0);
    await page.fill('#dump-goto', '1009');
    await page.click('#dump-goto-button');
    await page.click('#run-to-cursor');
    await runViewIdle(page, 5);
    assertEqual(await page.getAttribute('#run-view', 'data-stop'), 'address', 'how it stopped');
    assertEqual(await page.getAttribute('#run-view', 'data-pc'), '001009', 'PC');
  });

  await check('run view: the keys F10 and F5 step and continue; Step pressed by Enter keeps the focus', async () => {
    await page.click('#run-reset');
    await runViewIdle(page, 0);
    await page.focus('#run-step');
    for (let i = 1; i <= 2; i++) {
      await page.keyboard.press('Enter');
      await runViewIdle(page, i);
    }
    assertEqual(await page.evaluate(() => document.activeElement.id), 'run-step', 'the focus');
    await page.click('#run-reset');
    await runViewIdle(page, 0);
    await page.keyboard.press('F10');
    await runViewIdle(page, 1);
    await page.keyboard.press('F5');
    await runViewIdle(page, 9);
  });
  await page.click('#run-reset');
  await runViewIdle(page, 0);
  await page.click('#run-step');
  await runViewIdle(page, 1);
  await checkAccessible(page, 'run view after a step');
  await page.emulateMedia({ colorScheme: 'dark' });
  await checkAccessible(page, 'run view after a step, in dark mode');
  await page.emulateMedia({ colorScheme: 'light' });

  await check('run view: the machine links the command line without --run and its options, which it reads', async () => {
    const read = await page.evaluate(() => window.zendrelRunView.readCommand(
      ['a.obj', '--run', '--max-steps', '3', '--input-device', '04=in.txt', '--output-device=05=out.bin',
        '--trace', 't.txt', '--disassemble', '--fatal-warnings', '-a', '1000', '--', '--run'],
      [{ name: 'in.txt', bytes: new TextEncoder().encode('hi') }]));
    assertEqual(JSON.stringify(read), JSON.stringify({
      args: ['a.obj', '--fatal-warnings', '-a', '1000', '--', '--run'], maxSteps: 3,
      inputs: [{ device: 4, text: 'hi' }], outputs: [5]
    }), 'what it reads');
    const plain = await page.evaluate(() => window.zendrelRunView.readCommand(['a.obj', '--max-steps=0'], []));
    assertEqual(plain.maxSteps, 10000000, 'the step limit of no valid --max-steps');
  });

  await check('run view: the command line\'s --max-steps ends the run as the command does', async () => {
    await page.evaluate((bytes) => window.zendrelRunView.show({
      args: ['run_view.obj', '-a', '1000', '--fatal-warnings', '--run', '--max-steps', '3',
        '--input-device', '04=in.txt', '--output-device', '05=out.bin'],
      files: [{ name: 'run_view.obj', bytes: new Uint8Array(bytes) }, { name: 'in.txt', bytes: new TextEncoder().encode('hi') }],
      result: { status: 0, dump: { rows: 1 }, executionAddress: 0x1000 }, coreMs: 0, page: null
    }), [...fs.readFileSync(runViewObject)]);
    await runViewIdle(page, 0);
    assertEqual(await page.textContent('#run-limit'), '3', 'the limit said');
    await page.click('#run-continue');
    await runViewIdle(page, 3);
    const status = await page.textContent('#run-status');
    assert(status.startsWith('Run ended at step 4: step limit reached (failed).'), status);
    // The line the command prints for the same command line.
    const native = nativeRegistersLine(options.native, [runViewObject],
      ['run_view.obj', '-a', '1000', '--run', '--max-steps', '3', '--input-device', '04=in.txt'], 'hi');
    assertEqual(await page.getAttribute('#run-view', 'data-registers'), native === null
      ? 'A=000068 X=000000 L=001009 B=000000 S=000000 T=000000 F=000000000000 PC=001015 SW=000000' : native,
    'the registers line at the step limit');
  });

  await setFiles(page, [machineLoopObject]);
  await link(page);
  await check('run view: Cancel stops a long run between its slices', async () => {
    await runViewIdle(page, 0);
    // A breakpoint never reached makes the machine go an instruction at a time: a long run.
    await page.evaluate(() => window.zendrelRunView.toggleBreakpoint(0x1050));
    await page.click('#run-continue');
    await page.waitForFunction(() => Number(document.getElementById('run-view').dataset.progress) > 0);
    assert(!(await page.isHidden('#run-cancel')), 'Cancel is shown while it runs');
    await checkAccessible(page, 'run view while it runs');
    await page.click('#run-cancel');
    await runViewIdle(page, undefined, 5000);
    const executed = Number(await page.getAttribute('#run-view', 'data-executed'));
    assert(executed > 0 && executed < 9999994, `executed ${executed}`);
    const status = await page.textContent('#run-status');
    assert(status.startsWith('Cancelled after'), status);
    assert(!(await page.isDisabled('#run-continue')), 'it can go on');
    await page.evaluate(() => window.zendrelRunView.toggleBreakpoint(0x1050));
  });

  await check('run view: the counted loop runs its 9,999,994 instructions to the registers the command prints', async () => {
    await page.click('#run-run');
    await runViewIdle(page, 9999994, 60000);
    const shown = await page.getAttribute('#run-view', 'data-registers');
    assert(/ X=15CC5A .* PC=00101A /.test(shown), shown); // X: the 1,428,570 iterations
    const native = nativeRegistersLine(options.native, [machineLoopObject],
      ['machine_loop.obj', '-a', '1000', '--run'], '');
    if (native !== null) {
      assertEqual(shown, native, 'the page\'s line against the native one');
    }
    console.log(`      click to the end shown: ${await page.getAttribute('#run-view', 'data-click-ms')} ms`);
  });
}

// ------------------------------------------------------------------ main

async function main() {
  const options = parseArguments(process.argv.slice(2));
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch (error) {
    console.log('browser test: playwright-core is not installed: run npm ci --prefix tests/web');
    process.exit(1);
  }
  const executablePath = findChromium();
  if (!executablePath) {
    cannotStart('no chromium on PATH and ZENDREL_CHROMIUM is not set');
  }
  let browser;
  try {
    browser = await chromium.launch({
      executablePath,
      headless: true,
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync']
    });
  } catch (error) {
    cannotStart(String(error.message || error).split('\n')[0]);
  }
  console.log(`      ${executablePath}: Chromium ${browser.version()}`);
  try {
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    // ZENDREL_BROWSER_SLOWDOWN=N runs the page's scripts N times slower, as a loaded machine may:
    // a check that does not wait for what it uses fails then.
    const slowdown = Number(process.env.ZENDREL_BROWSER_SLOWDOWN || 1);
    if (slowdown > 1) {
      const session = await context.newCDPSession(page);
      await session.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
      console.log(`      the page's scripts run ${slowdown} times slower`);
    }
    const problems = [];
    page.on('pageerror', (error) => problems.push(`script error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') {
        problems.push(`console error: ${message.text()}`);
      }
    });
    // The core's worker logs apart from the page.
    page.on('worker', (worker) => worker.on('console', (message) => {
      if (message.type() === 'error') {
        problems.push(`worker console error: ${message.text()}`);
      }
    }));
    page.on('request', (request) => {
      if (!/^(file|data|blob):/.test(request.url())) {
        problems.push(`network request: ${request.url()}`);
      }
    });

    await check('page: without zendrel-core.js beside it, it says so', async () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zendrel-web-page-'));
      try {
        for (const name of fs.readdirSync(path.dirname(options.page))) {
          if (name !== 'zendrel-core.js') {
            fs.copyFileSync(path.join(path.dirname(options.page), name), path.join(dir, name));
          }
        }
        const bare = await context.newPage();
        await bare.goto(pathToFileURL(path.join(dir, path.basename(options.page))).href);
        await bare.waitForSelector('body[data-core]');
        assertEqual(await bare.getAttribute('body', 'data-core'), 'missing', 'core');
        await bare.setInputFiles('#files', [path.join(examples, 'main.obj')]);
        await bare.waitForSelector('#file-list li');
        const status = await bare.textContent('#status');
        assert(status.includes('zendrel-core.js') && status.includes('scripts/web.sh'), status);
        assert(await bare.isDisabled('#link'), 'Link is disabled');
        await bare.close();
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });

    await page.goto(pathToFileURL(options.page).href);
    await check('page: opened from disk, the core starts', async () => {
      await page.waitForSelector('body[data-core]', { timeout: 10000 });
      assertEqual(await page.getAttribute('body', 'data-core'), 'ready',
        `the core did not start: ${await page.textContent('#status')}`);
    });

    await check('page: the core runs in a worker', async () => {
      assertEqual(await page.getAttribute('body', 'data-core-in'), 'worker', 'where the core runs');
    });
    await checkAccessible(page, 'empty page');
    // Most checks link when they say so; the page's linking by itself is checked on its own.
    await page.uncheck('#auto-link');
    await bundledExamples(page, options);
    await phoneWidth(page, options);
    await startAddress(page, options);
    await diagnostics(page, options);
    await fileList(page);
    await bytesNotText(page, options);
    await librariesAndOutputs(page, options);
    await escapedText(page, options);
    await startingPoints(page, options);
    await workbench(page, options);
    await escapedNames(page, options);
    await editorAndSharing(browser, context, page, options);
    await runView(page, options);
    if (options['bench-dir']) {
      await benchmark(page, options);
    }
    if (options['big-dir']) {
      await bigRuns(page, options);
    }
    await check('page: no script errors and no network requests', async () => {
      assert(problems.length === 0, problems.join('\n'));
    });
    await overHttp(context, options);
  } finally {
    await browser.close();
  }
  await firefox(options);
  console.log(failures === 0 ? 'browser test: every check passed' : `browser test: ${failures} checks failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`browser test: ${error.stack || error}`);
  process.exit(1);
});
