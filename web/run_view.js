// zendrel's run view: the linked program run on a SIC/XE machine in the page, as `zendrel --run`
// runs it, an instruction at a time or to a breakpoint. The machine runs in a worker of its own,
// on a core of its own that links the same command line again (without --run) and keeps a
// machine session on what it linked (src/web/machine_session.hpp). zendrel.js calls
// zendrelRunView.show after each link it shows and zendrelRunView.dumpDrawn after it draws rows
// of the dump; everything else is here.
(function () {
  'use strict';

  var DEFAULT_MAX_STEPS = 10000000; // as the command's --max-steps
  var SLICE_MS = 40; // the worker answers between slices of about this long
  var EAGER_UNDER_MS = 250; // a link quicker than this starts the machine at once
  var REGISTERS = ['A', 'X', 'L', 'B', 'S', 'T', 'F', 'PC', 'SW'];

  var view = {
    worker: null,
    url: null,
    job: null, // {args, files, maxSteps, page} of the link shown, when it succeeded
    started: false, // whether the worker holds a session of that link
    running: false, // a request is on its way
    announce: false, // whether the answer is to be announced (a Step)
    state: null, // the last state, see MachineSession::stateJson
    breakpoints: new Set(), // addresses
    inputs: [], // {device, text} in the order added
    outputs: [], // device numbers
    outputBytes: {}, // device: Uint8Array
    requests: 0,
    clickedAt: null // when the request on its way was asked for
  };

  function $(id) {
    return document.getElementById(id);
  }

  function hex(value, digits) {
    var text = value.toString(16).toUpperCase();
    while (text.length < digits) {
      text = '0' + text;
    }
    return text;
  }

  // The core's text (each character one byte, control bytes already escaped) as the characters
  // its UTF-8 stands for.
  function shown(text) {
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) {
      bytes[i] = text.charCodeAt(i) & 0xFF;
    }
    return new TextDecoder().decode(bytes);
  }

  // An output device's bytes as text: UTF-8 as the characters it stands for, each control byte
  // (but the line break and the tab) and each byte that begins no UTF-8 character as \xHH, as the
  // console shows them.
  var strictUtf8 = new TextDecoder('utf-8', { fatal: true });
  function deviceText(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length;) {
      var b = bytes[i];
      var length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
      if (length > 1) {
        try {
          var character = strictUtf8.decode(bytes.subarray(i, i + length));
          if (character.length > 0 && character.charCodeAt(0) >= 0xA0) {
            text += character;
            i += length;
            continue;
          }
        } catch (error) {
          // no UTF-8 character: the byte alone, escaped
        }
      }
      text += (b < 0x20 && b !== 0x0A && b !== 0x09) || b >= 0x7F ? '\\x' + hex(b, 2) : String.fromCharCode(b);
      i += 1;
    }
    return text;
  }

  // --------------------------------------------------------------- the worker

  // The worker's own script: the core's factory and this function, as a blob (a page opened
  // from disk may not start a worker from a file). It refers to nothing outside itself.
  function runWorkerMain() {
    var ready = createZendrelCore();
    var core = null;
    var cancelled = false;
    var channel = new MessageChannel();
    var resumeNext = null;
    channel.port1.onmessage = function () {
      var resume = resumeNext;
      resumeNext = null;
      resume();
    };
    // Lets the messages that came meanwhile (a Cancel) in, without the delay of setTimeout.
    function yieldToMessages() {
      return new Promise(function (resolve) {
        resumeNext = resolve;
        channel.port2.postMessage(0);
      });
    }
    function outputsOf(state) {
      var outputs = {};
      var transfer = [];
      (state.outputs || []).forEach(function (output) {
        var bytes = core.sessionOutput(output.device);
        outputs[output.device] = bytes;
        transfer.push(bytes.buffer);
      });
      return { outputs: outputs, transfer: transfer };
    }
    function answer(id, state, extra) {
      var outputs = outputsOf(state);
      var message = { id: id, state: state, outputs: outputs.outputs };
      Object.keys(extra || {}).forEach(function (key) {
        message[key] = extra[key];
      });
      self.postMessage(message, outputs.transfer);
    }
    function giveDevices(job) {
      (job.devices || []).forEach(function (device) {
        core.sessionDevice(device.device, device.kind, device.bytes);
      });
    }
    function go(job) {
      cancelled = false;
      var started = performance.now();
      var left = job.count;
      var slice = 65536;
      var state = core.sessionStep(0, -1);
      function more() {
        while (left > 0 && !cancelled) {
          var sliceStarted = performance.now();
          var count = Math.min(left, slice);
          state = core.sessionStep(count, job.stopAt);
          if (state.stop !== 'count') {
            left = 0;
            break;
          }
          left -= count;
          var took = performance.now() - sliceStarted;
          // About job.sliceMs a slice, so that a Cancel is answered soon.
          slice = Math.max(1024, Math.min(1 << 26, Math.round(slice * (job.sliceMs / Math.max(took, 1)))));
          if (left > 0) {
            self.postMessage({ id: job.id, progress: state.executed });
            return yieldToMessages().then(more);
          }
        }
        answer(job.id, state, { cancelled: cancelled && left > 0, ms: performance.now() - started });
        return null;
      }
      return more();
    }
    self.onmessage = function (event) {
      var job = event.data;
      if (job.type === 'cancel') {
        cancelled = true;
        return;
      }
      ready.then(function (made) {
        core = made;
        if (job.type === 'start') {
          var result = core.run(job.args, job.files, '');
          if (!core.sessionStart(job.maxSteps)) {
            self.postMessage({ id: job.id, error: 'the program did not link: ' + result.status });
            return null;
          }
          giveDevices(job);
          job.breakpoints.forEach(function (address) {
            core.sessionBreakpoint(address, true);
          });
          answer(job.id, core.sessionStep(0, -1));
        } else if (job.type === 'reset') {
          core.sessionReset();
          giveDevices(job);
          answer(job.id, core.sessionStep(0, -1));
        } else if (job.type === 'breakpoint') {
          core.sessionBreakpoint(job.address, job.set);
        } else if (job.type === 'go') {
          return go(job);
        }
        return null;
      }).catch(function (error) {
        self.postMessage({ id: job.id, error: String(error && error.message || error) });
      });
    };
  }

  function worker() {
    if (!view.worker) {
      if (!view.url) {
        view.url = URL.createObjectURL(new Blob(['var _scriptDir, _scriptName;\nvar createZendrelCore = (' +
          createZendrelCore.toString() + ');\n(' + runWorkerMain.toString() + ')();\n'],
        { type: 'text/javascript' }));
      }
      view.worker = new Worker(view.url);
      view.worker.onmessage = onAnswer;
      view.worker.onerror = function (event) {
        event.preventDefault();
        failed(event.message || 'the machine\'s worker failed');
      };
    }
    return view.worker;
  }

  function replaceWorker() {
    if (view.worker) {
      view.worker.terminate();
      view.worker = null;
    }
    view.started = false;
  }

  function send(message) {
    message.id = ++view.requests;
    try {
      worker().postMessage(message);
    } catch (error) {
      // No worker to be had (a browser that refuses one): the run view cannot run.
      setTimeout(function () {
        failed('no worker could be started (' + (error && error.message || error) + ')');
      }, 0);
    }
    return message.id;
  }

  // --------------------------------------------------------------- the link shown

  // What of the command line the machine's own link takes: all but --run and the run's options
  // (which without --run would be warned of, and so fail a link with --fatal-warnings); and the
  // step limit and the devices those name.
  function readCommand(args, files) {
    var kept = [];
    var maxSteps = DEFAULT_MAX_STEPS;
    var inputs = [];
    var outputs = [];
    var byName = new Map(files.map(function (file) { return [file.name, file.bytes]; }));
    for (var i = 0; i < args.length; i++) {
      var arg = args[i];
      if (arg === '--') { // the rest are files, whatever their names
        kept = kept.concat(args.slice(i));
        break;
      }
      var eq = arg.indexOf('=');
      var name = arg.slice(0, 2) === '--' && eq > 0 ? arg.slice(0, eq) : arg;
      var takesValue = ['--max-steps', '--trace', '--input-device', '--output-device'].indexOf(name) >= 0;
      var value = takesValue ? (eq > 0 && name !== arg ? arg.slice(eq + 1) : args[++i]) : null;
      if (value === undefined) {
        value = '';
      }
      if (name === '--run' || name === '--disassemble' || name === '--trace') {
        continue;
      }
      if (name === '--max-steps') {
        if (/^[0-9]+$/.test(value) && Number(value) >= 1) {
          maxSteps = Number(value);
        }
      } else if (name === '--input-device' || name === '--output-device') {
        var device = /^([0-9A-Fa-f]{2})=(.*)$/.exec(value);
        if (device) {
          var number = parseInt(device[1], 16);
          if (name === '--input-device') {
            var bytes = byName.get(device[2]);
            inputs.push({ device: number, text: bytes ? new TextDecoder().decode(bytes) : '' });
          } else {
            outputs.push(number);
          }
        }
      }
      if (!takesValue) {
        kept.push(arg);
      }
    }
    return { args: kept, maxSteps: maxSteps, inputs: inputs, outputs: outputs };
  }

  // After each link the page shows: a successful one can be run.
  function show(link) {
    replaceWorker();
    view.running = false;
    view.state = null;
    view.outputBytes = {};
    var part = $('run-view');
    if (!link || !link.result || link.result.status !== 0 || link.result.dump.rows === 0) {
      view.job = null;
      part.hidden = true;
      return;
    }
    var command = readCommand(link.args, link.files);
    view.job = { args: command.args, files: link.files.map(function (file) {
      return { name: file.name, bytes: file.bytes };
    }), maxSteps: command.maxSteps, page: link.page };
    if (command.inputs.length || command.outputs.length) {
      view.inputs = command.inputs;
      view.outputs = command.outputs;
    }
    // The breakpoints and devices stay from one link to the next (an edit links again).
    part.hidden = false;
    $('run-limit').textContent = command.maxSteps.toLocaleString('en-US');
    renderDevices();
    renderBreakpoints();
    // The state a run starts in, shown at once: the machine's first answer then changes only
    // the next instruction's line.
    var first = (link.result.executionAddress >>> 0) & 0xFFFFFF;
    renderState({ state: {
      executed: 0, stop: 'count', ended: false, success: false, end: '', endStep: 0,
      registers: 'A=000000 X=000000 L=FFFFFF B=000000 S=000000 T=000000 F=000000000000 PC=' +
        hex(first, 6) + ' SW=000000',
      pc: first, length: 0, bytes: '', instruction: '', changed: [], trace: '', outputs: []
    } });
    view.state = null;
    setRunStatus('Not started: the program starts at its first executable instruction, ' +
      hex(first, 6) + '.');
    updateButtons();
    if (link.coreMs !== undefined && link.coreMs < EAGER_UNDER_MS) {
      start(null);
    }
  }

  function devicesOfJob() {
    var encoder = new TextEncoder();
    var devices = [];
    view.inputs.forEach(function (input) {
      devices.push({ device: input.device, kind: 'input', bytes: encoder.encode(input.text) });
    });
    view.outputs.forEach(function (device) {
      devices.push({ device: device, kind: 'output' });
    });
    return devices;
  }

  // Starts the session (linking again in the worker), then does `then` (a request), if any.
  function start(then) {
    if (!view.job) {
      return;
    }
    view.pending = then;
    view.running = true;
    updateButtons();
    setRunStatus('Loading the program into the machine\u2026');
    send({
      type: 'start', args: view.job.args, files: view.job.files, maxSteps: view.job.maxSteps,
      devices: devicesOfJob(), breakpoints: Array.from(view.breakpoints)
    });
    view.startedRequest = view.requests;
  }

  function onAnswer(event) {
    var message = event.data;
    if (message.progress !== undefined) {
      $('run-view').dataset.progress = String(message.progress);
      setRunStatus('Running\u2026 ' + message.progress.toLocaleString('en-US') + ' instructions so far.');
      return;
    }
    if (message.id !== view.requests) {
      return; // an answer that a later request has replaced
    }
    view.running = false;
    if (message.error) {
      failed(message.error);
      return;
    }
    if (message.id === view.startedRequest) {
      view.started = true;
    }
    view.state = message.state;
    view.outputBytes = message.outputs || {};
    renderState(message);
    var then = view.pending;
    view.pending = null;
    if (then && message.id === view.startedRequest) {
      then();
    } else if (view.clickedAt !== null) {
      // From the click to this answer shown (the page's own measure, as the link's).
      $('run-view').dataset.clickMs = (performance.now() - view.clickedAt).toFixed(1);
      view.clickedAt = null;
    }
    updateButtons();
  }

  function failed(reason) {
    view.running = false;
    view.clickedAt = null;
    replaceWorker();
    setRunStatus('The machine failed: ' + reason);
    updateButtons();
  }

  // --------------------------------------------------------------- the requests

  // Runs up to `count` instructions from where the machine is, stopping before `stopAt` (an
  // address) if given.
  function go(count, stopAt, announce) {
    if (!view.job || view.running) {
      return;
    }
    if (view.clickedAt === null) {
      view.clickedAt = performance.now();
    }
    var request = function () {
      view.running = true;
      view.announce = announce;
      updateButtons();
      setRunStatus('Running\u2026');
      $('run-view').dataset.progress = '0';
      send({ type: 'go', count: count, stopAt: stopAt === null || stopAt === undefined ? -1 : stopAt,
        sliceMs: SLICE_MS });
    };
    if (!view.started) {
      start(request);
    } else {
      request();
    }
  }

  function runFromStart() {
    if (!view.job || view.running) {
      return;
    }
    view.clickedAt = performance.now();
    var request = function () { go(Number.MAX_SAFE_INTEGER, null, false); };
    if (!view.started) {
      start(request);
    } else {
      resetMachine(request);
    }
  }

  function resetMachine(then) {
    if (!view.job || view.running) {
      return;
    }
    if (!view.started) {
      start(then || null);
      return;
    }
    view.pending = then || null;
    view.running = true;
    updateButtons();
    send({ type: 'reset', devices: devicesOfJob() });
    view.startedRequest = view.requests;
  }

  function step() {
    go(1, null, true);
  }

  // A JSUB: until the instruction after it; anything else: one step.
  function stepOver() {
    var state = view.state;
    if (state && !state.ended && /^\+?JSUB\b/.test(state.instruction)) {
      go(Number.MAX_SAFE_INTEGER, (state.pc + state.length) & 0xFFFFFF, true);
    } else {
      step();
    }
  }

  function continueRun() {
    go(Number.MAX_SAFE_INTEGER, null, false);
  }

  function runToCursor() {
    var cursor = view.job && view.job.page ? view.job.page.cursor() : null;
    if (cursor !== null && cursor !== undefined) {
      go(Number.MAX_SAFE_INTEGER, cursor, false);
    }
  }

  // Cancel: the worker stops between slices and answers with where it is; one that does not
  // answer soon is replaced (and the machine starts again on the next request).
  function cancel() {
    if (!view.running || !view.worker) {
      return;
    }
    view.worker.postMessage({ type: 'cancel' });
    var request = view.requests;
    setTimeout(function () {
      if (view.running && view.requests === request) {
        replaceWorker();
        view.running = false;
        setRunStatus('Cancelled: the machine was stopped; it starts again from the beginning.');
        renderState(null);
        updateButtons();
      }
    }, 1000);
  }

  function toggleBreakpoint(address) {
    if (!view.job || address === null || address === undefined) {
      return;
    }
    var set = !view.breakpoints.has(address);
    if (set) {
      view.breakpoints.add(address);
    } else {
      view.breakpoints.delete(address);
    }
    if (view.started && view.worker) {
      // No answer comes: not a request, which would make the one on its way stale.
      view.worker.postMessage({ type: 'breakpoint', address: address, set: set });
    }
    renderBreakpoints();
    markDump();
  }

  // --------------------------------------------------------------- what is shown

  function setRunStatus(text) {
    $('run-status').textContent = text;
  }

  function renderState(message) {
    var state = message ? message.state : null;
    var part = $('run-view');
    var values = {};
    if (state && state.registers) {
      state.registers.split(' ').forEach(function (pair) {
        var eq = pair.indexOf('=');
        values[pair.slice(0, eq)] = pair.slice(eq + 1);
      });
    }
    var changed = new Set(state ? state.changed : []);
    REGISTERS.forEach(function (name) {
      var cell = $('run-reg-' + name);
      cell.textContent = values[name] || '\u2014';
      cell.classList.toggle('changed', changed.has(name));
      var head = $('run-head-' + name);
      head.textContent = name;
      if (changed.has(name)) {
        var mark = document.createElement('span');
        mark.className = 'visually-hidden';
        mark.textContent = ' (changed)';
        head.appendChild(mark);
      }
    });
    $('run-registers-line').textContent = state && state.registers ? state.registers : '';
    part.dataset.registers = state && state.registers ? state.registers : '';
    part.dataset.executed = state ? String(state.executed) : '';
    part.dataset.stop = state ? state.stop : '';
    part.dataset.pc = state ? hex(state.pc, 6) : '';
    var instruction = $('run-instruction');
    if (state) {
      var at = hex(state.pc, 6);
      instruction.textContent = (state.ended ? 'Ended at ' : 'Next: ') + at +
        (state.bytes ? '  ' + state.bytes + '  ' + shown(state.instruction).replace(/ +/g, ' ')
          : message.state === view.state ? '  (no instruction)' : '');
    } else {
      instruction.textContent = '';
    }
    $('run-last').textContent = state && state.trace ? shown(state.trace) : '';
    $('run-last-line').hidden = !(state && state.trace);
    if (state) {
      var text;
      if (state.ended) {
        text = 'Run ended at step ' + state.endStep.toLocaleString('en-US') + ': ' + state.end +
          (state.success ? '.' : ' (failed).');
      } else if (message.cancelled) {
        text = 'Cancelled after ' + state.executed.toLocaleString('en-US') + ' instructions.';
      } else if (state.stop === 'breakpoint') {
        text = 'Stopped at the breakpoint at ' + hex(state.pc, 6) + ' after ' +
          state.executed.toLocaleString('en-US') + ' instructions.';
      } else if (state.executed === 0) {
        text = 'Ready at the first executable instruction.';
      } else {
        text = state.executed.toLocaleString('en-US') + ' instructions executed.';
      }
      if (message.ms !== undefined && !view.announce) {
        text += ' (' + Math.round(message.ms) + ' ms)';
        part.dataset.runMs = message.ms.toFixed(1);
      }
      setRunStatus(text);
      if (view.announce) {
        $('run-announce').textContent = (state.trace ? shown(state.trace).replace(/ +/g, ' ').trim() : text) +
          (state.ended ? '. ' + text : '');
      }
    }
    view.announce = false;
    renderOutputs();
    markDump();
  }

  function unavailable(id, flag) {
    var button = $(id);
    if (flag) {
      button.setAttribute('aria-disabled', 'true');
    } else {
      button.removeAttribute('aria-disabled');
    }
  }

  // Runs `action` on a click of a button that is available.
  function whenAvailable(id, action) {
    $(id).addEventListener('click', function () {
      if ($(id).getAttribute('aria-disabled') !== 'true') {
        action();
      }
    });
  }

  function updateButtons() {
    var none = !view.job;
    var ended = view.state && view.state.ended;
    var busy = view.running;
    // Marked unavailable, not disabled: a disabled button would drop the focus of one pressed
    // with the keyboard each time the machine runs.
    unavailable('run-run', none || busy);
    unavailable('run-step', none || busy || !!ended);
    unavailable('run-step-over', none || busy || !!ended);
    unavailable('run-continue', none || busy || !!ended);
    unavailable('run-to-cursor', none || busy || !!ended);
    unavailable('run-reset', none || busy);
    $('run-cancel').hidden = !busy;
    $('run-view').dataset.busy = busy ? 'true' : 'false';
  }

  // The current instruction's bytes and the breakpoints, marked among the dump's rows drawn.
  function markDump(win) {
    var rows = win || document.querySelector('#dump .dump-window');
    if (!rows) {
      return;
    }
    rows.querySelectorAll('.cell.run-pc, .cell.breakpoint').forEach(function (cell) {
      cell.classList.remove('run-pc', 'run-pc-first', 'breakpoint');
    });
    if (!view.job) {
      return;
    }
    var state = view.state;
    if (state && state.pc < 0x100000) {
      for (var i = 0; i < Math.max(state.length, 1); i++) {
        var cell = rows.querySelector('.cell[data-address="' + hex(state.pc + i, 4) + '"]');
        if (cell) {
          cell.classList.add('run-pc');
          if (i === 0) {
            cell.classList.add('run-pc-first');
          }
        }
      }
    }
    view.breakpoints.forEach(function (address) {
      var cell = rows.querySelector('.cell[data-address="' + hex(address, 4) + '"]');
      if (cell) {
        cell.classList.add('breakpoint');
      }
    });
  }

  function renderBreakpoints() {
    var list = $('run-breakpoints');
    list.textContent = '';
    Array.from(view.breakpoints).sort(function (a, b) { return a - b; }).forEach(function (address) {
      var item = document.createElement('li');
      var go = document.createElement('button');
      go.type = 'button';
      go.className = 'link-like';
      go.textContent = hex(address, 6);
      go.setAttribute('aria-label', 'Show ' + hex(address, 6) + ' in the dump');
      go.addEventListener('click', function () {
        if (view.job && view.job.page) {
          view.job.page.goTo(address);
        }
      });
      var remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', 'Remove the breakpoint at ' + hex(address, 6));
      remove.addEventListener('click', function () { toggleBreakpoint(address); });
      item.append(go, ' ', remove);
      list.appendChild(item);
    });
    $('run-no-breakpoints').hidden = view.breakpoints.size > 0;
    $('run-view').dataset.breakpoints = Array.from(view.breakpoints).map(function (a) { return hex(a, 6); }).join(' ');
  }

  function deviceNumberInput(id, label, value, onChange) {
    var wrap = document.createElement('span');
    var name = document.createElement('label');
    name.htmlFor = id;
    name.textContent = label;
    var input = document.createElement('input');
    input.id = id;
    input.type = 'text';
    input.size = 3;
    input.maxLength = 2;
    input.spellcheck = false;
    input.autocomplete = 'off';
    input.value = hex(value, 2);
    input.addEventListener('change', function () {
      if (/^[0-9A-Fa-f]{1,2}$/.test(input.value)) {
        onChange(parseInt(input.value, 16));
        input.value = input.value.toUpperCase().padStart(2, '0');
      } else {
        input.value = hex(value, 2);
      }
    });
    wrap.append(name, ' ', input);
    return wrap;
  }

  // An input box for each input device, a panel for each output device. A change takes effect
  // when the run starts again (Run or Reset).
  function renderDevices() {
    var inputs = $('run-inputs');
    inputs.textContent = '';
    view.inputs.forEach(function (input, index) {
      var item = document.createElement('li');
      var head = document.createElement('p');
      head.append(deviceNumberInput('run-input-device-' + index, 'Input device (hex)', input.device,
        function (number) { input.device = number; }));
      var remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', 'Remove input device ' + hex(input.device, 2));
      remove.addEventListener('click', function () {
        view.inputs.splice(index, 1);
        renderDevices();
      });
      head.append(' ', remove);
      var textLabel = document.createElement('label');
      textLabel.htmlFor = 'run-input-text-' + index;
      textLabel.textContent = 'Bytes it holds, as text (UTF-8)';
      textLabel.className = 'hint';
      var text = document.createElement('textarea');
      text.id = 'run-input-text-' + index;
      text.rows = 2;
      text.cols = 40;
      text.spellcheck = false;
      text.value = input.text;
      text.addEventListener('input', function () { input.text = text.value; });
      item.append(head, textLabel, document.createElement('br'), text);
      inputs.appendChild(item);
    });
    var outputs = $('run-outputs');
    outputs.textContent = '';
    view.outputs.forEach(function (device, index) {
      var item = document.createElement('li');
      var head = document.createElement('p');
      head.append(deviceNumberInput('run-output-device-' + index, 'Output device (hex)', device,
        function (number) { view.outputs[index] = number; }));
      var remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', 'Remove output device ' + hex(device, 2));
      remove.addEventListener('click', function () {
        view.outputs.splice(index, 1);
        renderDevices();
      });
      head.append(' ', remove);
      var panel = document.createElement('pre');
      panel.className = 'run-output';
      panel.id = 'run-output-' + index;
      panel.tabIndex = 0;
      panel.setAttribute('role', 'region');
      panel.setAttribute('aria-label', 'What the program wrote to device ' + hex(device, 2));
      panel.dataset.device = hex(device, 2);
      item.append(head, panel);
      outputs.appendChild(item);
    });
    renderOutputs();
  }

  function renderOutputs() {
    view.outputs.forEach(function (device, index) {
      var panel = $('run-output-' + index);
      if (!panel) {
        return;
      }
      var bytes = view.outputBytes[device];
      panel.textContent = bytes && bytes.length ? deviceText(bytes) : '';
      var hexBytes = '';
      if (bytes) {
        for (var i = 0; i < bytes.length && i < 4096; i++) {
          hexBytes += hex(bytes[i], 2);
        }
      }
      panel.dataset.bytes = hexBytes;
      panel.title = bytes ? bytes.length + ' bytes' : 'nothing written';
    });
  }

  function addInput() {
    var used = new Set(view.inputs.map(function (i) { return i.device; }).concat(view.outputs));
    var device = 0;
    while (used.has(device) && device < 255) {
      device++;
    }
    view.inputs.push({ device: device, text: '' });
    renderDevices();
    $('run-input-text-' + (view.inputs.length - 1)).focus();
  }

  function addOutput() {
    var used = new Set(view.inputs.map(function (i) { return i.device; }).concat(view.outputs));
    var device = 5;
    while (used.has(device) && device < 255) {
      device++;
    }
    view.outputs.push(device);
    renderDevices();
    $('run-output-device-' + (view.outputs.length - 1)).focus();
  }

  // --------------------------------------------------------------- set-up

  function onKey(event) {
    if (!view.job || $('run-view').hidden || event.altKey || event.metaKey || event.ctrlKey) {
      return;
    }
    var ended = view.state && view.state.ended;
    var action = {
      F5: event.shiftKey ? cancel : ended ? null : continueRun,
      F10: event.shiftKey || ended ? null : step,
      F8: ended ? null : stepOver,
      F4: ended ? null : runToCursor,
      F9: function () { toggleBreakpoint(view.job.page ? view.job.page.cursor() : null); }
    }[event.key];
    if (action) {
      event.preventDefault();
      action();
    }
  }

  function setUp() {
    if (!$('run-view')) {
      return;
    }
    whenAvailable('run-run', runFromStart);
    whenAvailable('run-step', step);
    whenAvailable('run-step-over', stepOver);
    whenAvailable('run-continue', continueRun);
    whenAvailable('run-to-cursor', runToCursor);
    whenAvailable('run-reset', function () { resetMachine(null); });
    $('run-cancel').addEventListener('click', cancel);
    $('run-add-input').addEventListener('click', addInput);
    $('run-add-output').addEventListener('click', addOutput);
    var dump = $('dump');
    dump.addEventListener('dblclick', function (event) {
      var cell = event.target.closest ? event.target.closest('.cell[data-address]') : null;
      if (cell) {
        toggleBreakpoint(parseInt(cell.dataset.address, 16));
      }
    });
    dump.addEventListener('keydown', function (event) {
      if ((event.key === 'b' || event.key === 'B') && !event.ctrlKey && !event.altKey && !event.metaKey &&
          view.job && view.job.page) {
        event.preventDefault();
        toggleBreakpoint(view.job.page.cursor());
      }
    });
    document.addEventListener('keydown', onKey);
    updateButtons();
  }

  window.zendrelRunView = {
    show: show,
    dumpDrawn: markDump,
    toggleBreakpoint: toggleBreakpoint,
    readCommand: readCommand // for the browser test
  };
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', setUp);
  } else {
    setUp();
  }
})();
