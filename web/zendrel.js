/*
 * zendrel's web page: picks the object files, runs the loader's core (zendrel-core.js, loaded
 * before this script) on them in memory and shows what came out: the console, the diagnostics,
 * the load map, a memory map and the memory dump, and saves the report.
 *
 * A classic script on purpose (no modules): a page opened from disk (file://) may not load module
 * scripts, and this one must work opened from disk as well as from any static host.
 *
 * Hooks for tests and scripts (kept stable):
 *   #files                 the file input (multiple); dropping files on the page does the same
 *   #file-list             the input files in order: li[data-name][data-index][data-role] each,
 *                          with buttons .move-up, .move-down and .remove and a select.role
 *                          (data-role and its value: 'object', an object program given by
 *                          name; 'library', given as -l NAME; 'commands', given as -c NAME);
 *                          dragging an li moves it too; li[data-duplicate] (with a
 *                          .duplicate-mark) while another file of its name has other bytes, and
 *                          #duplicate-note says so; #remove-all empties the list
 *   #address               start address, hex (given as -a; empty: no -a, the prompt gets no
 *                          answer); #address-error shows while it is no hex number, and Link
 *                          is disabled then (#link-reason says why)
 *   #relocations           checkbox for --relocations; #no-warnings checkbox for -w
 *   #emit-object, #emit-relocatable, #emit-json
 *                          checkboxes for --emit-object absolute.obj, --emit-relocatable
 *                          relocatable.obj and --json run.json (the names in data-file)
 *   #auto-link             checkbox: a change links again by itself when the last run was quick
 *   #command               the equivalent command line, updated as the choices change (a
 *                          span.word a word, names escaped); #copy-command copies it and
 *                          #copy-status says so
 *   #help                  the help dialog, opened by #help-button or ? (not in a text box);
 *                          #help-close closes it
 *   .skip-links            links to the parts (#skip-results, #skip-load-map, #skip-memory-map,
 *                          #skip-dump shown once a result is)
 *   body[data-core]        'ready' once the core has started ('failed' or 'missing' if not);
 *                          body[data-core-in] 'worker' or 'page', where it runs
 *   #link                  runs the loader; disabled until the core is ready and files are chosen
 *   #cancel, #busy         shown while a run goes on (body.busy); #cancel stops it
 *   #status                one line on what happened; after a run #results carries
 *                          data-run (1, 2, ... per run shown), data-status (exit status),
 *                          data-link-ms (click to results shown, in milliseconds: the first
 *                          paint of the result) and
 *                          data-shown-at (that moment, as performance.now() reads it),
 *                          data-core-ms (the core's run alone), data-texts="ready" once the
 *                          records' lines (the dump's titles and details) have come after
 *                          the run (until then a record shows as FILE:LINE); data-stale="true" (and
 *                          #stale-note shown) once the choices no longer match the run shown
 *   #results               the run shown; #report-parts in it is hidden when no report was made
 *   #console               the console output exactly as printed: up to 400 lines one pre, its
 *                          text the whole; past that (data-windowed="true") a box that scrolls,
 *                          in which pre.console-window[data-from=FIRST LINE] holds only the
 *                          lines in view and some around them; data-lines the count of lines
 *   #diagnostics           li.diagnostic[data-severity] each, with .location, .message,
 *                          pre.source (the record's line as standard error quotes it, escaped
 *                          and cut to its window, the column in a mark[data-column]) and
 *                          ul.notes of li.diagnostic.note the same way (in #diagnostics-part,
 *                          hidden when there are none); #errors: standard error as printed
 *   #load-map              the load map table: tr.section-row[data-section=NAME] and
 *                          tr.symbol-row[data-symbol=NAME][data-section=NAME] in report order,
 *                          cells Section, Symbol, Address, Length as in the report (the
 *                          address an a.goto[data-goto]); the first 100 rows, #load-map-more
 *                          adds more; #closing-lines: load and first-instruction addresses
 *   #try-example           puts the bundled example (example.js) in the list, at 1000, and links
 *   #search                keeps the load map's rows whose section or symbol name holds its text;
 *                          #search-count says how many
 *   #memory-map            the SVG of the part of memory in view (drawn once the frame is within
 *                          two screens' heights of the screen; when data-run is set, if it is): rect.block[data-section=NAME]
 *                          per section (data-address, where its bytes are in the image, data-length in hex; sections narrower
 *                          than a pixel each share one, named after the first, their count in
 *                          data-sections), rect.reserved per
 *                          reserved run (its start in data-goto), text.start-label[data-address]
 *                          and text.block-label where they fit, .symbol markers
 *                          (line[data-symbol=NAME] each with text.symbol-name where it fits, or
 *                          one path past 2000 symbols in view), .axis-label at round addresses,
 *                          rect.selected[data-address] at the dump's cursor; clicking anything
 *                          with data-goto shows it in the dump. #memory-map-frame takes the
 *                          wheel, drags and keys; #map-zoom-in, #map-zoom-out, #map-left,
 *                          #map-right, #map-whole; #map-view says what is in view
 *   #dump                  the dump, drawn lazily: only the rows in view exist (none until the
 *                          dump is within two screens' heights of the screen; when data-run is
 *                          set, if it is), each
 *                          div.dump-row[data-address=HEX] with span.cell[data-address=HEX] per
 *                          byte (class field on bytes that modification records changed, their
 *                          records in title, data-fields the ids of their fields; class lit on
 *                          the fields pointed at); one Tab stop, its cursor the cell
 *                          #dump-cursor (aria-activedescendant), moved by the keys; .dump-head
 *                          the column header; #dump-goto + #dump-goto-button scroll to an
 *                          address, #dump-goto-message says what it cannot show; the dump is
 *                          a role=grid, its rows role=row, its cells role=gridcell, the cursor
 *                          named (aria-label) with its address, byte and section;
 *                          #dump-detail (of a fixed height) describes the byte pointed at, each record of
 *                          its fields quoted in a pre.context; #dump-scroll-hint shows while the
 *                          rows are wider than the dump; the load map's row at the cursor is
 *                          tr.selected
 *   #save                  downloads the report under its name (outfile), byte for byte
 *   #save-object, #save-relocatable, #save-json
 *                          download the file the run wrote for #emit-object, #emit-relocatable
 *                          and #emit-json, under its name, byte for byte; each shown only when
 *                          the run shown wrote it
 *   #file-list li .edit    opens that file in the editor (aria-pressed while it is open there)
 *   #new-file-name, #new-file
 *                          add an empty file of that name (new1.obj, ... when empty) and open it;
 *                          #new-file-error says why a name is refused
 *   #editor                the editor (hidden while no file is open): #editor-name the file's
 *                          name, escaped; #editor-text the textarea; #editor-highlight the lines in
 *                          view behind it, a span per run of one field (.f-kind, .f-name, .f-addr,
 *                          .f-len, .f-ref, .f-sign, .f-code, .f-code2) and mark (.mark-error,
 *                          .mark-warning, .mark-note); #editor-gutter-lines the line numbers in
 *                          view (a marked line's with the same mark class); #editor-position the
 *                          cursor's line, column, record field and diagnostics; #editor-marks
 *                          li.mark-SEVERITY with button.editor-mark[data-line][data-column] per
 *                          diagnostic in the file; #editor-download, #editor-close; #editor-page
 *                          (shown for a file of more than 1000 lines: the box holds 1000 at a
 *                          time) with #editor-prev, #editor-next and #editor-lines
 *   #diagnostics .location a button, for a diagnostic in a file of the list, that opens the editor
 *                          there
 *   #share                 makes the share link (location.hash #session=FORMAT.DATA, see
 *                          sessionBytes): #share-link holds it in #share-box, #share-copy copies
 *                          it (#share-copied says so), #share-size its size or that it is too
 *                          big (over SHARE_LINK_LIMIT); #share[data-size] its length in characters
 *   #session-offer         shown when the last session is kept: #restore-session, #forget-session,
 *                          #session-about says what it holds (localStorage 'zendrel.session')
 * Names in data-section and data-symbol are the six-character names without trailing blanks.
 */
(function () {
  'use strict';

  var ROW_HEIGHT = 20; // px per dump row; the dump's scroll height is rows times this
  var ROWS_AROUND = 12; // rows drawn above and below the visible ones, so scrolling shows no gap
  var DUMP_HEAD_HEIGHT = 22; // px, the dump's column header (style.css)
  var CONSOLE_LINE_HEIGHT = 18; // px per console line (style.css), when it is drawn a window at a time
  var CONSOLE_WHOLE_UP_TO = 400; // a console of more lines is drawn a window at a time
  var CONSOLE_LINES_SEEN = 24; // the height of a windowed console, in lines
  var CONSOLE_LINES_AROUND = 40; // lines drawn above and below those in view
  var LOAD_MAP_CHUNK = 100; // load map rows drawn at once, more on request (a longer table is slow to lay out)
  var SYMBOL_TITLES_UP_TO = 2000; // beyond this many symbols the map draws their ticks as one path
  var PALETTE_SIZE = 8; // the colours .s0 ... .s7 of style.css
  var AUTO_LINK_UNDER_MS = 250; // a change links again by itself when the last run took less
  var AUTO_LINK_DELAY_MS = 300; // after the last change, so typing an address links once
  var REPLACE_SETTLE_MS = 120; // a run that replaces a stopped one starts when Link rests this long
  // A core grown past this is replaced after its run, which gives its memory back. Below it the
  // core is kept (the next run reuses its memory, and its compiled code: a fresh one starts slow).
  var FRESH_CORE_OVER_BYTES = 512 * 1024 * 1024;

  // The outputs besides the report the page offers: the checkbox that asks for one, the option
  // and the name it is written under on the core's disk (the checkbox's data-file), the button
  // that downloads it.
  var OUTPUTS = [
    { box: 'emit-object', option: '--emit-object', save: 'save-object' },
    { box: 'emit-relocatable', option: '--emit-relocatable', save: 'save-relocatable' },
    { box: 'emit-json', option: '--json', save: 'save-json' }
  ];

  // What a file in the list is given as: an object program by name, a library (-l NAME), a
  // loader-commands file (-c NAME).
  var ROLES = [
    { value: 'object', label: 'object program', option: null },
    { value: 'library', label: 'library (-l)', option: '-l' },
    { value: 'commands', label: 'commands (-c)', option: '-c' }
  ];

  var state = {
    core: null, // runs jobs, see workerCore
    coreProblem: null, // why there is no core, when there is none
    files: [], // {name, bytes, id, role}, in command-line order
    fileIds: 0,
    result: null,
    runs: 0, // runs started
    shownRuns: 0, // runs whose results were shown
    busy: false,
    shownCommand: null, // the command line (and files) of the result on show
    lastCoreMs: null,
    autoTimer: null,
    mapNear: false, // whether the memory map is near the screen (watchDistances)
    mapDeferred: false, // whether its drawing waits until it is
    dumpNear: false, // the same of the dump's rows
    dumpDeferred: false,
    loadMapRows: null, // every row of the load map of the run shown
    loadMapRowsOf: null,
    map: null, // the part of memory the map shows, see renderMemoryMap
    mapPending: false,
    mapWidth: null, // the map's width, read before a run's results are drawn
    mapDragged: false,
    selected: null, // the address at the dump's cursor, marked in the map and the load map
    duplicateNames: [], // names that two different files in the list share (markDuplicates)
    runningSignature: null, // the command line and files of the run going on
    runningByUser: false, // whether Link (not a change) asked for it
    commandText: null, // the command line as it is run (#command shows its names escaped)
    linkAskedAt: 0, // when the run going on was asked for (performance.now())
    replaceTimer: null, // the start of a run that replaces a stopped one, while requests settle
    runFiles: null, // the files of the run shown, by name, for quoting their records
    lineStarts: new Map(),
    dump: null, // the dump on show: the result's dump cells, its fields and what is drawn
    console: null, // a long console's lines and the window of them drawn (renderConsole)
    downloadUrl: null,
    editor: null, // the file open in the editor and its text, see openEditor
    onCoreReady: null, // what waits for the core (a restored session's link)
    sharedHash: null, // the fragment of the share link last made or opened
    sharedSignature: null, // what that link holds, as the command line and files
    sessionTimer: null, // the last session's save, due after the last change
    sessionSaves: 0,
    offeredSession: null, // the last session kept, offered on this visit (what reads it)
    keepStatus: false // the status says something about the link opened: the core's start keeps it
  };

  function $(id) {
    return document.getElementById(id);
  }

  // ---------------------------------------------------------------- text and numbers

  // Upper-case hex with at least `digits` digits, as the report writes its numbers.
  function hex(value, digits) {
    return (value >>> 0).toString(16).toUpperCase().padStart(digits === undefined ? 4 : digits, '0');
  }

  // Bytes as a string of one character a byte, as the core's strings are.
  function bytesText(bytes) {
    var text = '';
    for (var at = 0; at < bytes.length; at += 8192) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
    }
    return text;
  }

  // A string of the core's result (each character one byte) as the bytes it stands for.
  function textBytes(text) {
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) {
      bytes[i] = text.charCodeAt(i);
    }
    return bytes;
  }

  var utf8 = new TextDecoder('utf-8', { fatal: true });

  // The core's text (one char per byte) shown as a terminal would: UTF-8 when they are, else each byte a char.
  function displayText(text) {
    if (!/[\x80-\xff]/.test(text)) {
      return text;
    }
    try {
      return utf8.decode(textBytes(text));
    } catch (notUtf8) {
      return text;
    }
  }

  // A six-character name without its trailing blanks, for attributes and running text.
  function nameKey(name) {
    return name.replace(/ +$/, '');
  }

  // A name or line of the core's (one character a byte) as the console shows one: UTF-8 as
  // text, each control byte, C1 character or byte that is no UTF-8 as \xHH. Every name the page
  // shows, in text, titles and data attributes alike, goes through this or shownFileName.
  function shownName(text) {
    return /[\x00-\x1f\x7f-\xff]/.test(text) ? escapeLine(textBytes(text)) : text;
  }

  // The same of a name the browser gave (a chosen file's, as a JavaScript string).
  function shownFileName(name) {
    return /[^\x20-\x7e]/.test(name) ? escapeLine(new TextEncoder().encode(name)) : name;
  }

  // The attribute form of a name: escaped, without trailing blanks.
  function nameAttribute(name) {
    return nameKey(shownName(name));
  }

  // "1 symbol", "2 symbols".
  function plural(count, one, many) {
    return count + ' ' + (count === 1 ? one : many || one + 's');
  }

  // A start address as the page accepts it: optional blanks, sign and 0x, then hex digits and
  // nothing else. The command itself reads what it can of any text (zz as 0), so the page refuses
  // what is not a number before it gets there.
  function isHexAddress(text) {
    return /^\s*[+-]?(?:0[xX])?[0-9a-fA-F]+\s*$/.test(text);
  }

  // A hex number read the way -a reads one: optional sign, optional 0x, hex digits, anything
  // after them ignored, more than 32 bits taken as FFFFFFFF, minus modulo 2^32. null when it
  // holds no number.
  function parseHexPrefix(text) {
    var match = /^\s*([+-]?)(?:0[xX])?([0-9a-fA-F]+)/.exec(text);
    if (!match) {
      return null;
    }
    var value = Math.min(parseInt(match[2], 16), 0xffffffff);
    return match[1] === '-' ? -value >>> 0 : value;
  }

  function escapeHtml(text) {
    return text.replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  }

  function shellWord(word) {
    return /^[A-Za-z0-9_.\/+:=@%,-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
  }

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) {
      node.className = className;
    }
    if (text !== undefined) {
      node.textContent = text;
    }
    return node;
  }

  function setStatus(text, isError) {
    var status = $('status');
    status.textContent = text;
    status.classList.toggle('error', !!isError);
  }

  // ---------------------------------------------------------------- the files and the command

  function addFiles(fileList) {
    var chosen = Array.prototype.slice.call(fileList);
    if (chosen.length === 0) {
      return Promise.resolve();
    }
    return Promise.all(chosen.map(function (file) {
      return file.arrayBuffer().then(function (buffer) {
        return { name: file.name, bytes: new Uint8Array(buffer), id: ++state.fileIds,
          role: 'object' };
      });
    })).then(function (read) {
      state.files = state.files.concat(read);
      renderFileList();
      if (state.core) { // else the status keeps saying why nothing can be linked
        var added = read.length === 1 ? 'Added ' + shownFileName(read[0].name) + '.' :
          'Added ' + read.length + ' files.';
        var clash = state.duplicateNames.length > 0;
        setStatus(clash ? added + ' ' + $('duplicate-note').textContent : added, clash);
      }
    }, function (error) {
      setStatus('A file could not be read: ' + error.message, true);
    });
  }

  // The bundled example (example.js): its files in place of any chosen, at 1000, linked.
  function tryExample() {
    if (typeof zendrelExample === 'undefined') {
      return;
    }
    state.files = zendrelExample.map(function (file) {
      return { name: file.name, bytes: textBytes(file.text), id: ++state.fileIds,
        role: 'object' };
    });
    $('address').value = '1000';
    renderFileList();
    if (cannotLinkReason() === '') {
      link(true);
    } else {
      setStatus('Added the bundled example: ' + cannotLinkReason());
    }
  }

  function moveFile(index, by) {
    var to = index + by;
    if (to < 0 || to >= state.files.length) {
      return;
    }
    var moved = state.files.splice(index, 1)[0];
    state.files.splice(to, 0, moved);
    renderFileList();
    // Keep the keyboard where it was: on the same button of the file that moved.
    var item = $('file-list').children[to];
    var button = item.querySelector(by < 0 ? '.move-up' : '.move-down');
    (button.disabled ? item.querySelector('button:not([disabled])') : button).focus();
  }

  function removeFile(index) {
    state.files.splice(index, 1);
    renderFileList();
    var items = $('file-list').children;
    if (items.length > 0) {
      items[Math.min(index, items.length - 1)].querySelector('.remove').focus();
    } else {
      $('files').focus();
    }
  }

  function renderFileList() {
    var list = $('file-list');
    list.textContent = '';
    state.files.forEach(function (file, index) {
      var item = element('li');
      var shown = shownFileName(file.name);
      item.dataset.name = shown;
      item.dataset.index = index;
      item.draggable = true; // drag a file up or down the list to move it
      item.appendChild(element('span', 'file-name', shown));
      item.appendChild(element('span', 'file-size', plural(file.bytes.length, 'byte')));
      item.dataset.role = file.role;
      var role = element('select', 'role');
      role.dataset.index = index;
      role.setAttribute('aria-label', 'Read ' + shown + ' as');
      role.title = 'Read ' + shown + ' as';
      ROLES.forEach(function (kind) {
        var option = element('option', '', kind.label);
        option.value = kind.value;
        option.selected = kind.value === file.role;
        role.appendChild(option);
      });
      item.appendChild(role);
      [['edit', 'Edit', 'Edit ' + shown, false],
        ['move-up', '\u2191', 'Move ' + shown + ' up', index === 0],
        ['move-down', '\u2193', 'Move ' + shown + ' down', index === state.files.length - 1],
        ['remove', 'Remove', 'Remove ' + shown, false]].forEach(function (kind) {
        var button = element('button', kind[0], kind[1]);
        button.type = 'button';
        button.dataset.index = index;
        button.setAttribute('aria-label', kind[2]);
        button.title = kind[2];
        button.disabled = kind[3];
        item.appendChild(button);
      });
      list.appendChild(item);
    });
    $('no-files').hidden = state.files.length > 0;
    $('file-tools').hidden = state.files.length === 0;
    markDuplicates();
    updateCommand();
  }

  // Two different files of one name cannot both be on the loader's disk: both are flagged as
  // soon as the second is added, and Link says so until one goes.
  function markDuplicates() {
    var byName = new Map();
    state.files.forEach(function (file) {
      var same = byName.get(file.name) || [];
      same.push(file);
      byName.set(file.name, same);
    });
    var clashing = [];
    var items = $('file-list').children;
    state.files.forEach(function (file, index) {
      var same = byName.get(file.name);
      var clash = same.some(function (other) { return !sameBytes(other.bytes, file.bytes); });
      var item = items[index];
      if (clash) {
        item.dataset.duplicate = 'true';
        var note = element('span', 'duplicate-mark error', 'another file has this name');
        note.id = 'duplicate-' + file.id;
        item.insertBefore(note, item.querySelector('select.role'));
        item.querySelector('select.role').setAttribute('aria-describedby', note.id);
        if (clashing.indexOf(file.name) < 0) {
          clashing.push(file.name);
        }
      }
    });
    var note = $('duplicate-note');
    note.hidden = clashing.length === 0;
    note.textContent = clashing.length === 0 ? '' : 'Two different files are named ' +
      clashing.map(shownFileName).join(', ') + ': the loader finds its files by name, so remove ' +
      'or rename one of each.';
    state.duplicateNames = clashing;
  }

  function removeAllFiles() {
    state.files = [];
    renderFileList();
    setStatus(state.core ? 'Removed every file.' : state.coreProblem || 'Removed every file.');
    $('files').focus();
  }

  // The arguments of the run, exactly as the command would get them. The files come first, in
  // the list's order, as people usually type them: an object program by its name, a library as
  // -l NAME, a commands file as -c NAME (the name after -l or -c is always a name). When an
  // object program's name begins with '-', the options (with the libraries and commands files)
  // go first and '--' ends them, so that the name is read as a name.
  function commandArguments() {
    var address = $('address').value.trim();
    var options = address === '' ? [] : ['-a', address];
    if ($('relocations').checked) {
      options.push('--relocations');
    }
    if ($('no-warnings').checked) {
      options.push('-w');
    }
    askedOutputs().forEach(function (output) {
      options.push(output.option, output.file);
    });
    var words = [];
    var named = [];
    var listed = [];
    var needsEnd = false;
    state.files.forEach(function (file) {
      var option = roleOption(file.role);
      if (option) {
        words.push(option, file.name);
        listed.push(option, file.name);
      } else {
        words.push(file.name);
        named.push(file.name);
        needsEnd = needsEnd || file.name.charAt(0) === '-';
      }
    });
    return needsEnd ? options.concat(listed, ['--'], named) : words.concat(options);
  }

  function roleOption(role) {
    var kind = ROLES.filter(function (each) { return each.value === role; })[0];
    return kind ? kind.option : null;
  }

  // The outputs asked for, with the names they are written under.
  function askedOutputs() {
    return OUTPUTS.filter(function (output) {
      return $(output.box).checked;
    }).map(function (output) {
      return { option: output.option, file: $(output.box).dataset.file, save: output.save };
    });
  }

  // Why Link cannot run now, or '' when it can.
  function cannotLinkReason() {
    if (!state.core) {
      return state.coreProblem || 'The loader is still starting.';
    }
    if (!isAddressUsable()) {
      return 'The start address is not a hex number.';
    }
    if (state.files.length === 0) {
      return 'Choose the object files first.';
    }
    if (state.duplicateNames && state.duplicateNames.length > 0) {
      return 'Two different files are named ' + shownFileName(state.duplicateNames[0]) + '.';
    }
    return '';
  }

  function isAddressUsable() {
    var text = $('address').value;
    return text.trim() === '' || isHexAddress(text);
  }

  // Called on every change of the files, their order, the address or the options: the command
  // line follows at once, Link is refused while the address is no number, and a result on show
  // that no longer matches the command line is marked out of date (and linked again by itself
  // when the last run was quick).
  function updateCommand() {
    var words = ['zendrel'].concat(commandArguments()).map(shellWord);
    var commandText = words.join(' ');
    showCommand(words);
    var usable = isAddressUsable();
    var address = $('address');
    address.setAttribute('aria-invalid', usable ? 'false' : 'true');
    var empty = address.value.trim() === '';
    $('address-error').hidden = usable;
    $('address-hint').hidden = !usable || empty;
    $('address-ask').hidden = !usable || !empty;
    var reason = cannotLinkReason();
    $('link').disabled = reason !== '';
    $('link-reason').textContent = state.core && state.files.length > 0 ? reason : '';
    var results = $('results');
    var stale = state.shownCommand !== null && state.shownCommand !== commandText + '\n' +
      filesSignature();
    if (stale) {
      results.dataset.stale = 'true';
      $('stale-note').hidden = false;
    } else {
      delete results.dataset.stale;
      $('stale-note').hidden = true;
    }
    if (stale && !state.busy && reason === '' && $('auto-link').checked &&
        state.lastCoreMs !== null && state.lastCoreMs < AUTO_LINK_UNDER_MS) {
      scheduleAutoLink();
    } else if (reason !== '') {
      cancelAutoLink();
    }
    afterChange();
  }

  // The command line, each word kept whole (a line breaks at the blanks between them, and inside
  // a word only when it is wider than the line); its text is the command line, a name's control
  // bytes escaped as the console shows them (state.commandText keeps it as it is run).
  function showCommand(words) {
    var code = $('command');
    if (state.commandText === words.join(' ') && code.firstChild) {
      return;
    }
    state.commandText = words.join(' ');
    code.textContent = '';
    words.forEach(function (word, index) {
      if (index > 0) {
        code.appendChild(document.createTextNode(' '));
      }
      code.appendChild(element('span', word.length > 32 ? 'word long-word' : 'word',
        shownFileName(word)));
    });
  }

  // What the files are, so that a file of the same name with other bytes makes the result stale.
  function filesSignature() {
    return state.files.map(function (file) {
      return file.id + file.role;
    }).join(',');
  }

  function scheduleAutoLink() {
    cancelAutoLink();
    state.autoTimer = setTimeout(function () {
      state.autoTimer = null;
      if (cannotLinkReason() === '' && $('results').dataset.stale === 'true' && !state.busy) {
        link();
      }
    }, AUTO_LINK_DELAY_MS);
  }

  function cancelAutoLink() {
    if (state.autoTimer !== null) {
      clearTimeout(state.autoTimer);
      state.autoTimer = null;
    }
  }

  // The disk the run sees: each name once. A name given twice is read twice, as by the command;
  // two different files of one name cannot both be on it.
  function diskFiles() {
    var byName = new Map();
    for (var i = 0; i < state.files.length; i++) {
      var file = state.files[i];
      var seen = byName.get(file.name);
      if (seen && !sameBytes(seen.bytes, file.bytes)) {
        throw new Error('Two different files are named ' + shownFileName(file.name) +
          '; the loader finds its files by name, so rename one of them.');
      }
      byName.set(file.name, file);
    }
    return Array.from(byName.values());
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) {
      return false;
    }
    for (var i = 0; i < a.length; i++) {
      if (a[i] !== b[i]) {
        return false;
      }
    }
    return true;
  }

  // ---------------------------------------------------------------- the run

  // The core runs in a worker, so that the page answers while a large program links and a run
  // can be stopped. The worker's script is made here, from the core's factory the page loaded
  // (zendrel-core.js) and workerMain below, as a blob: a page opened from disk may not start a
  // worker from a file. Where no worker can be had, the core runs on the page itself.
  function workerSource() {
    // The factory's source refers to the script's location by one of these names; a worker has none.
    return 'var _scriptDir, _scriptName;\nvar createZendrelCore = (' + createZendrelCore.toString() +
      ');\n' + packResult.toString() + '\n(' + workerMain.toString() + ')();\n';
  }

  function workerMain() {
    var ready = createZendrelCore();
    ready.then(function () {
      self.postMessage({ ready: true });
    }, function (error) {
      self.postMessage({ failed: String(error && error.message || error) });
    });
    self.onmessage = function (event) {
      var job = event.data;
      ready.then(function (core) {
        var started = performance.now();
        var packed = packResult(core.run(job.args, job.files, job.keyboard), core, job.outputs);
        self.postMessage({ id: job.id, result: packed.result, coreMs: performance.now() - started },
          packed.transfer);
        // Then the records' lines, which only the dump's titles and details need.
        var texts = core.recordTexts();
        self.postMessage({ id: job.id, texts: texts, memory: core.HEAPU8 ? core.HEAPU8.length : 0 },
          [texts.text.buffer, texts.textAt.buffer]);
      }).catch(function (error) {
        self.postMessage({ id: job.id, error: String(error && error.message || error) });
      });
    };
  }

  // The result as the core gives it (its tables typed arrays, which pass from the worker without
  // a copy), with the bytes of each of the files `outputs` names that the run wrote, as the core's
  // disk holds them (result.outputs: {NAME: Uint8Array}; none when the run wrote no report).
  // Returns {result, transfer: the buffers to hand over}. Also used by the worker, as its source:
  // it refers to nothing outside itself.
  function packResult(result, core, outputs) {
    var written = {};
    var transfer = [];
    if (result.report !== null && result.report !== undefined) {
      transfer.push(result.report.buffer);
      (outputs || []).forEach(function (name) {
        var bytes = core.file(name);
        if (bytes) {
          written[name] = bytes;
          transfer.push(bytes.buffer);
        }
      });
    }
    result.outputs = written;
    [result.symbols, result.relocations, result.dump].forEach(function (tables) {
      Object.keys(tables).forEach(function (key) {
        if (ArrayBuffer.isView(tables[key])) {
          transfer.push(tables[key].buffer);
        }
      });
    });
    return { result: result, transfer: transfer };
  }

  // A core that runs jobs: run(job, onTexts) gives a promise of {result, coreMs}, then hands
  // onTexts the records' lines ({text, textAt}, see core_api.js); stop() ends the one running
  // (the worker is ended and a fresh one started, which frees all its memory).
  function workerCore(source) {
    var url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    var worker = null;
    var started = null; // promise of the worker being ready
    var pending = null; // {id, resolve, reject}
    var texts = null; // {id, onTexts} of the run whose lines are still to come
    var jobs = 0;
    function spawn() {
      worker = new Worker(url);
      started = new Promise(function (resolve, reject) {
        worker.onmessage = function (event) {
          var message = event.data;
          if (message.ready) {
            resolve();
          } else if (message.failed) {
            reject(new Error(message.failed));
          } else if (message.texts) {
            if (texts && message.id === texts.id) {
              var then = texts.onTexts;
              texts = null;
              then(message.texts);
            }
            // A run that grew the core's memory leaves it grown: start afresh for the next one
            // (unless one is already on its way).
            if (!pending && message.memory > FRESH_CORE_OVER_BYTES) {
              restart();
            }
          } else if (pending && message.id === pending.id) {
            var done = pending;
            pending = null;
            if (message.error) {
              done.reject(new Error(message.error));
              restart(); // a core that failed may be left in any state
            } else {
              done.resolve(message);
            }
          }
        };
        worker.onerror = function (event) {
          event.preventDefault();
          var error = new Error(event.message || 'the loader\'s worker failed');
          reject(error);
          if (pending) {
            var failed = pending;
            pending = null;
            failed.reject(error);
          }
        };
      });
      return started;
    }
    function restart() {
      worker.terminate();
      spawn().catch(function () { /* said when the next run fails */ });
    }
    return {
      ready: function () {
        return spawn();
      },
      // A job waits for the worker to be ready; a job stopped before it was handed to the worker
      // (while a fresh one starts) is dropped, and the worker kept for the next: stopping and
      // linking again several times while it starts starts it once.
      run: function (job, onTexts) {
        return new Promise(function (resolve, reject) {
          job.id = ++jobs;
          var waiting = { id: job.id, resolve: resolve, reject: reject, posted: false };
          pending = waiting;
          texts = { id: job.id, onTexts: onTexts };
          // A worker that could not start is started again for this run.
          started.catch(function () {
            worker.terminate();
            return spawn();
          }).then(function () {
            if (pending === waiting) {
              waiting.posted = true;
              worker.postMessage(job);
            }
          }, function (error) {
            if (pending === waiting) {
              pending = null;
              reject(error);
            }
          });
        });
      },
      stop: function () {
        var stopped = pending;
        pending = null;
        texts = null;
        if (stopped) {
          stopped.reject(new CancelledError());
        }
        if (!stopped || stopped.posted) {
          restart(); // the worker is busy with it (or done): a fresh one frees what it holds
        }
      }
    };
  }

  function CancelledError() {
    this.message = 'cancelled';
    this.cancelled = true;
  }

  // The same interface over a core on the page itself.
  function pageCore(core) {
    return {
      ready: function () {
        return Promise.resolve();
      },
      run: function (job, onTexts) {
        return new Promise(function (resolve) {
          setTimeout(function () { // lets the busy sign show first
            var started = performance.now();
            var result = packResult(core.run(job.args, job.files, job.keyboard), core,
              job.outputs).result;
            resolve({ result: result, coreMs: performance.now() - started });
            setTimeout(function () { // once the result is shown
              onTexts(core.recordTexts());
            }, 0);
          }, 0);
        });
      },
      stop: function () {}
    };
  }

  // Runs the command line shown. While a run goes on, Link with the same inputs and options is
  // ignored (the run on its way gives that result); with others the run is stopped at once and
  // the new one started once the requests have settled for a moment: Link pressed again and again
  // while the inputs change stops one run and starts one, on one fresh worker. `byUser`: asked
  // for by Link or Enter, so the result, once shown, is scrolled to and the focus moved to its
  // heading (a link by itself after a change leaves the focus where the typing is).
  function link(byUser) {
    flushEditor(); // an edit of the last moment is in the run
    cancelAutoLink();
    var reason = cannotLinkReason();
    if (reason !== '') {
      setStatus(reason, true);
      return;
    }
    var wanted = state.commandText + '\n' + filesSignature();
    if (state.busy && state.runningSignature === wanted) {
      state.runningByUser = state.runningByUser || byUser === true;
      setStatus('Linking\u2026 (already linking this command line)');
      return;
    }
    state.runningByUser = (state.busy && state.runningByUser) || byUser === true;
    state.runningSignature = wanted;
    state.linkAskedAt = performance.now();
    if (state.busy) {
      if (state.replaceTimer === null) {
        state.runs++; // whatever the stopped run would have answered is dropped
        state.core.stop();
      } else {
        clearTimeout(state.replaceTimer);
      }
      setStatus('Linking\u2026 (the run before was stopped)');
      state.replaceTimer = setTimeout(function () {
        state.replaceTimer = null;
        var stillReason = cannotLinkReason();
        if (stillReason !== '') {
          setBusy(false);
          setStatus(stillReason, true);
          updateCommand();
          return;
        }
        startRun();
      }, REPLACE_SETTLE_MS);
      return;
    }
    startRun();
  }

  // Starts the run of the command line shown (link decided it should).
  function startRun() {
    var started = state.linkAskedAt;
    var results = $('results');
    delete results.dataset.linkMs;
    delete results.dataset.texts;
    var files;
    try {
      files = diskFiles();
    } catch (error) {
      setBusy(false);
      setStatus(error.message || String(error), true);
      return;
    }
    var args = commandArguments();
    var signature = state.commandText + '\n' + filesSignature();
    state.runningSignature = signature;
    var encoder = new TextEncoder();
    var runFiles = new Map(files.map(function (file) {
      // Keyed as the core names them: the name's bytes, one character each.
      return [String.fromCharCode.apply(null, encoder.encode(file.name)), file.bytes];
    }));
    var run = ++state.runs;
    setBusy(true);
    setStatus('Linking\u2026');
    state.core.run({
      args: args,
      files: files.map(function (file) {
        return { name: file.name, bytes: file.bytes };
      }),
      keyboard: '',
      outputs: askedOutputs().map(function (output) {
        return output.file;
      })
    }, function (texts) {
      if (run === state.runs && state.result) {
        showRecordTexts(texts);
      }
    }).then(function (answer) {
      if (run !== state.runs) {
        return;
      }
      var byUser = state.runningByUser;
      setBusy(false);
      var result = answer.result;
      result.symbols = symbolList(result.symbols);
      state.result = null; // the last run's result goes before the new one is drawn
      state.dump = null;
      state.result = result;
      state.lastCoreMs = answer.coreMs;
      state.shownCommand = signature;
      state.runFiles = runFiles;
      state.lineStarts = new Map();
      render(result);
      updateCommand();
      if (window.zendrelRunView) { // the run view (run_view.js) runs what this run linked
        window.zendrelRunView.show({ args: args, files: files, result: result, coreMs: answer.coreMs,
          page: runViewHooks });
      }
      showSkipLinks(result);
      if (byUser) {
        // The result's heading at the top of the screen, and the focus on it, so that the
        // keyboard goes on from there; the status (a live region) says what came out.
        $('results-heading').focus({ preventScroll: true });
        $('results-heading').scrollIntoView({ block: 'start' });
      }
      // Measured once the browser has laid out and painted what was drawn, the parts that wait
      // for the screen drawn if they are near it, and painted too: the page answers again then.
      var afterPaint = function (then) {
        requestAnimationFrame(function () {
          setTimeout(function () {
            if (run === state.runs) {
              then();
            }
          }, 0);
        });
      };
      afterPaint(function () {
        drawWaitingParts(true);
        afterPaint(function () {
          var now = performance.now();
          var elapsed = now - started;
          results.dataset.shownAt = now.toFixed(1);
          results.dataset.linkMs = elapsed.toFixed(1);
          results.dataset.coreMs = answer.coreMs.toFixed(1);
          results.dataset.status = String(result.status);
          results.dataset.run = String(++state.shownRuns);
          setStatus(summary(result) + ' (' + Math.round(elapsed) + ' ms)', result.status !== 0);
        });
      });
    }, function (error) {
      if (run !== state.runs) {
        return;
      }
      setBusy(false);
      if (error && error.cancelled) {
        setStatus('Cancelled: the run was stopped' + (state.result ? '; the result below is ' +
          'the last one shown.' : '.'));
      } else {
        setStatus('The loader failed: ' + (error && error.message || error), true);
      }
      updateCommand();
    });
  }

  // The skip links to the result's parts, shown while those parts are.
  function showSkipLinks(result) {
    var hasReport = result.report !== null && result.report !== undefined;
    $('skip-results').hidden = false;
    ['skip-load-map', 'skip-memory-map', 'skip-dump'].forEach(function (id) {
      $(id).hidden = !hasReport;
    });
  }

  // The records' lines have come: the dump's titles and the detail get them.
  function showRecordTexts(texts) {
    state.result.relocations.text = texts.text;
    state.result.relocations.textAt = texts.textAt;
    $('results').dataset.texts = 'ready';
    var view = state.dump;
    if (view) {
      // The outlined cells drawn get their titles where they stand (drawn again, the rows would
      // be laid out again).
      document.querySelectorAll('#dump .cell.field').forEach(function (cell) {
        cell.title = cellTitle(view, fieldsAt(view, parseInt(cell.dataset.address, 16)));
      });
      if (view.described !== undefined) {
        describeCell(view.described);
      }
    }
  }

  // The load map's symbols as objects {name, section, address} from the core's tables, each name
  // a string of one character a byte, as the core's other strings are.
  function symbolList(tables) {
    var names = bytesText(tables.names);
    var list = new Array(tables.count);
    for (var i = 0; i < tables.count; i++) {
      list[i] = { name: names.slice(tables.nameAt[i], tables.nameAt[i + 1]),
        section: tables.section[i], address: tables.address[i] };
    }
    return list;
  }

  function cancelLink() {
    if (state.replaceTimer !== null) {
      clearTimeout(state.replaceTimer);
      state.replaceTimer = null;
    }
    if (state.busy) {
      state.runs++; // whatever the stopped run would have answered is dropped
      state.core.stop();
      setBusy(false);
      setStatus('Cancelled: the run was stopped' + (state.result ? '; the result below is the ' +
        'last one shown.' : '.'));
      updateCommand();
    }
  }

  function setBusy(busy) {
    state.busy = busy;
    document.body.classList.toggle('busy', busy);
    $('results').setAttribute('aria-busy', busy ? 'true' : 'false');
    $('cancel').hidden = !busy;
    $('busy').hidden = !busy;
  }

  function summary(result) {
    if (result.report === null) {
      return 'The run failed (exit status ' + result.status + '); no report was written.';
    }
    var warnings = result.diagnostics.filter(function (d) { return d.severity === 'warning'; }).length;
    return 'Linked: ' + plural(result.sections.length, 'section') + ', ' +
      plural(result.symbols.length, 'symbol') + ' listed, ' +
      plural(result.relocations.count, 'modification record') + ' applied' +
      (warnings ? ', ' + plural(warnings, 'warning') : '') + '.';
  }

  // A block of text wider than its box scrolls; the keyboard must reach it to scroll it.
  function reachScrollers() {
    document.querySelectorAll('#results pre:not(.console-window)').forEach(function (pre) {
      if (pre.scrollWidth > pre.clientWidth + 1) {
        pre.tabIndex = 0;
      } else {
        pre.removeAttribute('tabindex');
      }
    });
  }

  // Drawn without asking the layout anything in between (each question would lay out the page
  // again): the map's width is read first, the dump's sizes are known, and what depends on the
  // new layout waits for the next frame.
  function render(result) {
    state.mapWidth = $('results').hidden ? null : $('memory-map-frame').clientWidth || null;
    $('results').hidden = false;
    renderParts(result);
    state.mapWidth = null;
    requestAnimationFrame(function () {
      var dump = $('dump');
      if (state.dump && (dump.scrollTop !== 0 || dump.scrollLeft !== 0)) {
        dump.scrollTop = 0;
        dump.scrollLeft = 0;
        drawDumpWindow(true);
      }
      reachScrollers();
      markDumpScrolling();
    });
  }

  function renderParts(result) {
    renderConsole(displayText(result.console));
    renderDiagnostics(result);
    renderEditorMarks();
    drawEditor();
    showEditorPosition();
    var hasReport = result.report !== null && result.report !== undefined;
    $('report-parts').hidden = !hasReport;
    state.dump = null;
    if (!hasReport) {
      $('dump').textContent = '';
      return;
    }
    $('report-name').textContent = displayText(result.reportFile || 'outfile');
    OUTPUTS.forEach(function (output) {
      var name = $(output.box).dataset.file;
      var button = $(output.save);
      button.hidden = !result.outputs || !result.outputs[name];
      button.dataset.file = name;
    });
    renderLoadMap(result);
    $('closing-lines').textContent = 'Program loaded at address: ' + hex(result.startAddress) +
      '. First executable instruction at: ' + hex(result.executionAddress) + '.';
    state.map = null;
    state.selected = null;
    state.loadMapRows = null;
    resetMap(result);
    if (state.mapNear) {
      renderMemoryMap(result);
    } else {
      // Far below the screen: drawn when it comes near, or as soon as the result is painted if
      // it is near by then (drawWaitingParts).
      state.mapDeferred = true;
      $('memory-map-frame').textContent = '';
      $('map-view').textContent = '';
    }
    renderDump(result);
  }

  // ---------------------------------------------------------------- the console

  // The console as the command prints it. A short one is one pre; a long one (a --relocations
  // listing of two hundred thousand lines) would take seconds to lay out, so it is drawn as the
  // dump is: a box of a fixed height, as tall inside as all its lines, in which only the lines
  // in view (and some around them) exist.
  function renderConsole(text) {
    var box = $('console');
    box.textContent = '';
    box.scrollTop = 0;
    var lines = text.split('\n');
    if (lines.length > 0 && lines[lines.length - 1] === '') {
      lines.pop(); // the text ends with a newline: no line after it
    }
    var endsWithNewline = text.length > 0 && text.charAt(text.length - 1) === '\n';
    box.dataset.lines = String(lines.length);
    if (lines.length <= CONSOLE_WHOLE_UP_TO) {
      state.console = null;
      delete box.dataset.windowed;
      box.removeAttribute('tabindex');
      box.style.height = '';
      box.appendChild(element('pre', 'console-text', text));
      return;
    }
    var widest = 0;
    for (var i = 0; i < lines.length; i++) {
      widest = Math.max(widest, lines[i].length);
    }
    state.console = { lines: lines, endsWithNewline: endsWithNewline, from: -1, to: -1 };
    box.dataset.windowed = 'true';
    box.tabIndex = 0; // it scrolls: the keyboard must reach it
    box.style.height = CONSOLE_LINES_SEEN * CONSOLE_LINE_HEIGHT + 24 + 'px';
    var sizer = element('div', 'console-sizer');
    sizer.style.height = lines.length * CONSOLE_LINE_HEIGHT + 'px';
    sizer.style.width = 'calc(' + widest + 'ch + 1.8rem)';
    sizer.appendChild(element('pre', 'console-text console-window'));
    box.appendChild(sizer);
    drawConsoleWindow({ scrollTop: 0, clientHeight: CONSOLE_LINES_SEEN * CONSOLE_LINE_HEIGHT });
  }

  // Draws the console's lines in view and those around them.
  function drawConsoleWindow(known) {
    var view = state.console;
    if (!view) {
      return;
    }
    var box = $('console');
    var scrollTop = known ? known.scrollTop : box.scrollTop;
    var clientHeight = known ? known.clientHeight : box.clientHeight;
    var from = Math.max(0, Math.floor(scrollTop / CONSOLE_LINE_HEIGHT) - CONSOLE_LINES_AROUND);
    var to = Math.min(view.lines.length,
      Math.ceil((scrollTop + clientHeight) / CONSOLE_LINE_HEIGHT) + CONSOLE_LINES_AROUND);
    if (from === view.from && to === view.to) {
      return;
    }
    view.from = from;
    view.to = to;
    var win = box.querySelector('.console-window');
    win.style.top = from * CONSOLE_LINE_HEIGHT + 'px';
    win.dataset.from = String(from);
    var shown = view.lines.slice(from, to).join('\n');
    win.textContent = to < view.lines.length || view.endsWithNewline ? shown + '\n' : shown;
  }

  // Draws the parts whose drawing waits (the memory map, the dump's rows) that are near the
  // screen: within two screens' heights of it, as the observer last saw them (watchDistances)
  // or, `measure`d, where they stand now (once the result has been painted).
  function drawWaitingParts(measure) {
    if (!state.result) {
      return;
    }
    var near = function (id, seen) {
      if (!measure) {
        return seen;
      }
      var box = $(id).getBoundingClientRect();
      var height = window.innerHeight;
      return box.bottom > -2 * height && box.top < 3 * height;
    };
    if (state.mapDeferred && near('memory-map-frame', state.mapNear)) {
      renderMemoryMap(state.result);
    }
    if (state.dumpDeferred && state.dump && near('dump', state.dumpNear)) {
      drawDumpWindow(true);
    }
  }

  // Whether the memory map and the dump are near the screen, kept up to date as the page
  // scrolls; a part that waits is drawn when it comes near. Without IntersectionObserver both are
  // always drawn at once.
  function watchDistances() {
    if (!('IntersectionObserver' in window)) {
      state.mapNear = true;
      state.dumpNear = true;
      return;
    }
    var observer = new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) {
        if (entry.target.id === 'dump') {
          state.dumpNear = entry.isIntersecting;
        } else {
          state.mapNear = entry.isIntersecting;
        }
      });
      drawWaitingParts(false);
    }, { rootMargin: '200% 0px' });
    observer.observe($('memory-map-frame'));
    observer.observe($('dump'));
  }

  // ---------------------------------------------------------------- diagnostics

  function renderDiagnostics(result) {
    var list = $('diagnostics');
    list.textContent = '';
    result.diagnostics.forEach(function (diagnostic) {
      list.appendChild(diagnosticItem(diagnostic));
    });
    // The closing count, as the command ends standard error with it.
    if (result.warningCount > 0) {
      var count = element('li', 'diagnostic summary');
      count.appendChild(element('p', 'where',
        result.warningCount + (result.warningCount === 1 ? ' warning' : ' warnings')));
      list.appendChild(count);
    }
    $('errors').textContent = displayText(result.errors || '');
    $('diagnostics-part').hidden = result.diagnostics.length === 0 && !result.errors;
  }

  function diagnosticItem(diagnostic) {
    var item = element('li', 'diagnostic ' + diagnostic.severity);
    item.dataset.severity = diagnostic.severity;
    var head = element('p', 'where');
    // A diagnostic of no file is the program's own, as the command writes it.
    var location = displayText(diagnostic.file) || 'zendrel';
    if (diagnostic.line > 0) {
      location += ':' + diagnostic.line + (diagnostic.column > 0 ? ':' + diagnostic.column : '');
    }
    head.appendChild(diagnosticLocation(diagnostic, location));
    head.appendChild(document.createTextNode(': '));
    head.appendChild(element('span', 'severity', diagnostic.severity));
    head.appendChild(document.createTextNode(': '));
    head.appendChild(element('span', 'message', displayText(diagnostic.message)));
    item.appendChild(head);
    if (diagnostic.line > 0) {
      item.appendChild(sourceLine(diagnostic));
    }
    if (diagnostic.notes && diagnostic.notes.length > 0) {
      var notes = element('ul', 'notes');
      diagnostic.notes.forEach(function (note) {
        notes.appendChild(diagnosticItem(note));
      });
      item.appendChild(notes);
    }
    return item;
  }

  // The record's line as the command quotes it: its number, the text (escaped, a long line cut
  // to its window) with the column's character marked (an empty mark when the column lies past
  // the end), and the caret line under it. The core gives all three as the command prints them.
  function sourceLine(diagnostic) {
    var pre = element('pre', 'source');
    var number = String(diagnostic.line).padStart(5, ' ');
    pre.appendChild(element('span', 'gutter', number + ' | '));
    var quoted = diagnostic.quoted;
    if (!diagnostic.caret) {
      pre.appendChild(document.createTextNode(displayText(quoted)));
      return pre;
    }
    var from = diagnostic.mark[0];
    var to = diagnostic.mark[1];
    pre.appendChild(document.createTextNode(displayText(quoted.slice(0, from))));
    var mark = element('mark', from === to ? 'past-end' : '', displayText(quoted.slice(from, to)));
    mark.dataset.column = String(diagnostic.column);
    mark.title = 'column ' + diagnostic.column;
    pre.appendChild(mark);
    pre.appendChild(document.createTextNode(displayText(quoted.slice(to))));
    pre.appendChild(document.createTextNode('\n'));
    pre.appendChild(element('span', 'gutter', ' '.repeat(number.length) + ' | '));
    pre.appendChild(element('span', 'caret', displayText(diagnostic.caret)));
    return pre;
  }

  // ---------------------------------------------------------------- the load map

  // The load map's rows, one per section and then its symbols, as the report lists them (the
  // result's symbols are in that order): {length, at(k)}, row k made when it is asked for, since
  // a large program has a hundred thousand and only a few hundred are drawn.
  function loadMapRows(result) {
    var sections = result.sections;
    var symbols = result.symbols;
    // Section s's row, and where its symbols begin among the symbols.
    var sectionRow = new Uint32Array(sections.length + 1);
    var symbolsFrom = new Uint32Array(sections.length + 1);
    var k = 0;
    for (var s = 0; s <= sections.length; s++) {
      symbolsFrom[s] = k;
      sectionRow[s] = s + k;
      while (s < sections.length && k < symbols.length && symbols[k].section === s) {
        k++;
      }
    }
    return {
      length: sectionRow[sections.length],
      at: function (row) {
        var low = 0;
        var high = sections.length - 1;
        while (low < high) { // the last section whose row is at or before `row`
          var mid = (low + high + 1) >> 1;
          if (sectionRow[mid] <= row) {
            low = mid;
          } else {
            high = mid - 1;
          }
        }
        var section = sections[low];
        return row === sectionRow[low] ? { section: section, index: low } :
          { section: section, index: low, symbol: symbols[symbolsFrom[low] + row - sectionRow[low] - 1] };
      }
    };
  }

  // The rows that match the search box: a section whose name holds the text (with all its
  // symbols), or a symbol whose name does (under its section's row); all when it is empty.
  function matchingRows(rows, query) {
    var text = query.trim().toUpperCase();
    if (text === '') {
      return rows;
    }
    var shown = [];
    var sectionRow = null;
    var sectionShown = false;
    var sectionMatches = false;
    for (var k = 0; k < rows.length; k++) {
      var row = rows.at(k);
      if (!row.symbol) {
        sectionRow = row;
        sectionMatches = shownName(row.section.name).toUpperCase().indexOf(text) >= 0;
        sectionShown = sectionMatches;
        if (sectionMatches) {
          shown.push(row);
        }
      } else if (sectionMatches || shownName(row.symbol.name).toUpperCase().indexOf(text) >= 0) {
        if (!sectionShown) {
          shown.push(sectionRow);
          sectionShown = true;
        }
        shown.push(row);
      }
    }
    return { length: shown.length, at: function (i) { return shown[i]; }, list: shown };
  }

  function renderLoadMap(result) {
    var table = $('load-map');
    var body = table.tBodies[0];
    body.textContent = '';
    if (!state.loadMapRows || state.loadMapRowsOf !== result) {
      state.loadMapRows = loadMapRows(result);
      state.loadMapRowsOf = result;
    }
    var all = state.loadMapRows;
    var query = $('search').value;
    var rows = matchingRows(all, query);
    var matches = rows.list ? rows.list.filter(function (row) { return row.symbol; }).length : 0;
    $('search-count').textContent = query.trim() === '' ? '' : rows.length === 0 ?
      'nothing matches' : rows.length + ' of ' + plural(all.length, 'row') + ' (' +
      plural(matches, 'symbol') + ')';
    var shown = 0;
    var old = $('load-map-more');
    if (old) {
      old.remove();
    }
    function more() {
      var end = Math.min(rows.length, shown + LOAD_MAP_CHUNK);
      var fragment = document.createDocumentFragment();
      for (; shown < end; shown++) {
        fragment.appendChild(loadMapRow(rows.at(shown)));
      }
      body.appendChild(fragment);
      // The height it takes while it is not laid out (below the screen): about a row's height
      // a row, until it has been laid out once.
      $('load-map-box').style.containIntrinsicSize = 'auto ' + (shown * 25 + 30) + 'px';
      if (shown < rows.length) {
        button.textContent = 'Show ' + plural(Math.min(LOAD_MAP_CHUNK, rows.length - shown),
          'more row', 'more rows') + ' (' + (rows.length - shown) + ' not shown)';
      } else {
        button.remove();
      }
    }
    var button = element('button');
    button.id = 'load-map-more';
    button.type = 'button';
    button.addEventListener('click', more);
    table.after(button);
    more();
  }

  function loadMapRow(row) {
    var tr = element('tr', row.symbol ? 'symbol-row' : 'section-row');
    tr.dataset.section = nameAttribute(row.section.name);
    var name = element('td', 'name');
    var symbol = element('td', 'name');
    var address = element('td', 'number');
    var length = element('td', 'number');
    var at = row.symbol ? row.symbol.address : row.section.address;
    var jump = element('a', 'goto', hex(at));
    jump.href = '#dump';
    jump.dataset.goto = hex(at);
    jump.title = 'Show ' + hex(at) + ' in the dump';
    address.appendChild(jump);
    if (row.symbol) {
      tr.dataset.symbol = nameAttribute(row.symbol.name);
      symbol.textContent = shownName(row.symbol.name);
    } else {
      var swatch = element('span', 'swatch s' + (row.index % PALETTE_SIZE));
      swatch.setAttribute('aria-hidden', 'true');
      name.appendChild(swatch);
      name.appendChild(document.createTextNode(shownName(row.section.name)));
      length.textContent = hex(row.section.length);
    }
    tr.append(name, symbol, address, length);
    return tr;
  }

  // ---------------------------------------------------------------- the memory map

  // The map is put together as markup and handed to the browser at once: made element by
  // element, a large program's thousands of blocks took a third of its time to show.
  // svgElement gives a node {tag, attributes, children, textContent} under `parent`.
  function svgElement(tag, attributes, parent) {
    var node = { tag: tag, attributes: attributes, children: [], textContent: '' };
    if (parent) {
      parent.children.push(node);
    }
    return node;
  }

  function svgTitle(node, text) {
    svgElement('title', {}, node).textContent = text;
  }

  // The node's markup, each attribute value and text escaped.
  function svgMarkup(node) {
    var parts = [];
    (function write(n) {
      parts.push('<' + n.tag);
      Object.keys(n.attributes).forEach(function (key) {
        parts.push(' ' + key + '="' + escapeHtml(String(n.attributes[key])) + '"');
      });
      parts.push('>');
      if (n.textContent !== '') {
        parts.push(escapeHtml(n.textContent));
      }
      n.children.forEach(write);
      parts.push('</' + n.tag + '>');
    })(node);
    return parts.join('');
  }

  function loadedRange(result) {
    var low = Infinity;
    var high = -Infinity;
    result.sections.forEach(function (section) {
      low = Math.min(low, section.imageAddress);
      high = Math.max(high, section.imageAddress + section.length);
    });
    if (low === Infinity) {
      low = high = result.startAddress;
    }
    return { low: low, high: Math.max(high, low + 1) };
  }

  function spanText(from, to) {
    return to > from ? hex(from) + '-' + hex(to - 1) : 'at ' + hex(from) + ', empty';
  }

  // The map shows the part of the loaded range in state.map ({low, high}: the addresses at its
  // left and right edges); zooming and panning change it, a new run shows the whole range.
  var MAP_MIN_SPAN = 8; // bytes across the map at the closest zoom
  var MAP_LABEL_GAP = 6; // px between two labels on one line

  function resetMap(result) {
    var range = loadedRange(result);
    state.map = { low: range.low, high: range.high, range: range };
  }

  // A step for the axis: 1, 2 or 4 times a power of 16, so that its labels are round in hex and
  // at least `minPixels` apart.
  function axisStep(span, width, minPixels) {
    var step = 1;
    var multiples = [1, 2, 4, 8];
    for (;;) {
      for (var m = 0; m < multiples.length; m++) {
        if (step * multiples[m] * width / span >= minPixels) {
          return step * multiples[m];
        }
      }
      step *= 16;
    }
  }

  // The first index of `items` (sorted by `key`) whose key is at least `value`.
  function lowerBound(items, value, key) {
    var low = 0;
    var high = items.length;
    while (low < high) {
      var mid = (low + high) >> 1;
      if (key(items[mid]) < value) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }

  function textWidth(text) {
    return text.length * 7.3 + 2; // the map's 12 px monospace
  }

  // The symbols sorted by address, those of one address in the order given. Sorted as numbers
  // in a typed array (the address above the place), many times as fast as the objects compared
  // by a function; past 2^21 symbols the keys would not fit in a double's 53 bits.
  function byAddress(symbols) {
    var places = 2097152;
    if (symbols.length >= places) {
      return symbols.slice().sort(function (a, b) { return a.address - b.address; });
    }
    var keys = new Float64Array(symbols.length);
    for (var i = 0; i < symbols.length; i++) {
      keys[i] = (symbols[i].address + 2147483648) * places + i;
    }
    keys.sort();
    var sorted = new Array(symbols.length);
    for (var k = 0; k < keys.length; k++) {
      sorted[k] = symbols[keys[k] % places];
    }
    return sorted;
  }

  function renderMemoryMap(result) {
    state.mapDeferred = false;
    var frame = $('memory-map-frame');
    frame.textContent = '';
    if (!state.map) {
      resetMap(result);
    }
    var view = state.map;
    var width = Math.max(200, state.mapWidth || frame.clientWidth || 1000); // one unit a pixel
    var startsTop = 14; // section start addresses
    var barTop = 20;
    var barHeight = 46;
    var tickTop = barTop + barHeight;
    var namesTop = tickTop + 22; // symbol names
    var axisTop = namesTop + 10;
    var height = axisTop + 26;
    var span = view.high - view.low;
    var scale = (width - 2) / span;
    function x(address) {
      return 1 + (address - view.low) * scale;
    }
    var svg = svgElement('svg', {
      id: 'memory-map', viewBox: '0 0 ' + width + ' ' + height, width: '100%', height: height,
      role: 'img', preserveAspectRatio: 'none',
      'aria-label': 'Memory map: ' + result.sections.length + ' sections from ' +
        hex(view.range.low) + ' to ' + hex(view.range.high - 1) + '; showing ' +
        hex(view.low) + ' to ' + hex(view.high - 1)
    });
    var defs = svgElement('defs', {}, svg);
    var hatch = svgElement('pattern', {
      id: 'reserved-hatch', width: 6, height: 6, patternUnits: 'userSpaceOnUse',
      patternTransform: 'rotate(45)'
    }, defs);
    svgElement('rect', { width: 6, height: 6, class: 'hatch-ground' }, hatch);
    svgElement('line', { x1: 0, y1: 0, x2: 0, y2: 6, class: 'hatch-line' }, hatch);
    var clip = svgElement('clipPath', { id: 'map-clip' }, defs);
    svgElement('rect', { x: 0, y: 0, width: width, height: height }, clip);

    svgElement('rect', { x: 1, y: barTop, width: width - 2, height: barHeight, class: 'range' }, svg);

    // Only what lies in view is drawn: sections by address.
    if (!view.sections) {
      view.sections = result.sections.map(function (section, index) {
        return { section: section, index: index };
      }).sort(function (a, b) { return a.section.imageAddress - b.section.imageAddress; });
      view.symbols = byAddress(result.symbols);
      view.symbolCount = new Uint32Array(result.sections.length); // each section's symbols
      result.symbols.forEach(function (symbol) {
        view.symbolCount[symbol.section]++;
      });
    }
    var symbolCount = view.symbolCount;
    var blocks = svgElement('g', { class: 'blocks', 'clip-path': 'url(#map-clip)' }, svg);
    var startLabels = svgElement('g', { class: 'starts' }, svg);
    var lastStartRight = -Infinity;
    var first = lowerBound(view.sections, view.low, function (item) {
      return item.section.imageAddress + item.section.length;
    });
    // A section's start above the bar, where it fits.
    function startLabel(address) {
      var left = x(address);
      var startText = hex(address);
      if (left >= 0 && left >= lastStartRight + MAP_LABEL_GAP &&
          left + textWidth(startText) <= width) {
        var start = svgElement('text', {
          x: left, y: startsTop - 2, class: 'start-label', 'data-address': startText
        }, startLabels);
        start.textContent = startText;
        svgElement('line', {
          x1: left, x2: left, y1: startsTop, y2: barTop, class: 'start-tick'
        }, startLabels);
        lastStartRight = left + textWidth(startText);
      }
    }
    // Sections narrower than a pixel each are drawn together, as one block as wide as a pixel
    // or more: thousands of them, each of a fraction of a pixel, show nothing more than that.
    var narrow = null; // {first, last, count} of the sections gathered, by their place in view
    function drawNarrow() {
      var from = view.sections[narrow.first];
      var to = view.sections[narrow.last].section;
      var end = to.imageAddress + to.length;
      var group = svgElement('g', { class: 'section s' + (from.index % PALETTE_SIZE) }, blocks);
      var rect = svgElement('rect', {
        x: x(from.section.imageAddress), y: barTop,
        width: Math.max((end - from.section.imageAddress) * scale, 1), height: barHeight,
        class: 'block', 'data-section': nameAttribute(from.section.name),
        'data-address': hex(from.section.imageAddress), 'data-length': hex(end - from.section.imageAddress),
        'data-sections': narrow.count, 'data-goto': hex(from.section.imageAddress)
      }, group);
      svgTitle(rect, narrow.count + ' sections, ' + nameAttribute(from.section.name) +
        ' to ' + nameAttribute(to.name) + ' ' + spanText(from.section.imageAddress, end) +
        ': zoom in for each');
      startLabel(from.section.imageAddress);
      narrow = null;
    }
    for (var i = first; i < view.sections.length; i++) {
      var section = view.sections[i].section;
      var index = view.sections[i].index;
      if (section.imageAddress >= view.high) {
        break;
      }
      if (section.imageAddress + section.length <= view.low && section.length > 0) {
        continue;
      }
      var left = x(section.imageAddress);
      if (section.length * scale < 1) {
        narrow = narrow || { first: i, count: 0 };
        narrow.last = i;
        narrow.count++;
        if ((section.imageAddress + section.length - view.sections[narrow.first].section.imageAddress) *
            scale >= 1) {
          drawNarrow();
        }
        continue;
      }
      if (narrow) {
        drawNarrow();
      }
      var blockWidth = Math.max(section.length * scale, 1);
      var group = svgElement('g', { class: 'section s' + (index % PALETTE_SIZE) }, blocks);
      var rect = svgElement('rect', {
        x: left, y: barTop, width: blockWidth, height: barHeight, class: 'block',
        'data-section': nameAttribute(section.name), 'data-address': hex(section.imageAddress),
        'data-length': hex(section.length), 'data-goto': hex(section.imageAddress)
      }, group);
      var name = nameAttribute(section.name);
      svgTitle(rect, name + ' ' + spanText(section.imageAddress, section.imageAddress + section.length) +
        ' (' + hex(section.length) + ' bytes), from ' + shownName(section.file || '') +
        (symbolCount[index] ? ', ' + plural(symbolCount[index], 'symbol') : ''));
      // The stored parts of the block: where its name may go without covering hatching.
      var stored = [];
      var at = section.imageAddress;
      (section.reserved || []).forEach(function (run) {
        var r = svgElement('rect', {
          x: x(run[0]), y: barTop, width: Math.max((run[1] - run[0]) * scale, 0.5),
          height: barHeight, class: 'reserved', fill: 'url(#reserved-hatch)',
          'data-goto': hex(run[0])
        }, group);
        svgTitle(r, name + ': reserved ' + spanText(run[0], run[1]));
        if (run[0] > at) {
          stored.push([at, run[0]]);
        }
        at = Math.max(at, run[1]);
      });
      if (section.imageAddress + section.length > at) {
        stored.push([at, section.imageAddress + section.length]);
      }
      // The name in the widest stored part in view, if it fits there.
      var best = null;
      stored.forEach(function (part) {
        var from = Math.max(x(part[0]), 1);
        var to = Math.min(x(part[1]), width - 1);
        if (to - from > (best ? best[1] - best[0] : 0)) {
          best = [from, to];
        }
      });
      var labelWidth = name.length * 8.2 + 8;
      if (best && best[1] - best[0] >= labelWidth) {
        var text = svgElement('text', {
          x: (best[0] + best[1]) / 2, y: barTop + barHeight / 2 + 5, class: 'block-label',
          'text-anchor': 'middle'
        }, group);
        text.textContent = name;
      }
      startLabel(section.imageAddress);
    }

    if (narrow) {
      drawNarrow();
    }

    // Symbols in view: a marker under the bar each (a triangle, unlike the axis's lines), and
    // the name where it fits; past a few thousand, one path without titles keeps it quick.
    var symbolsFrom = lowerBound(view.symbols, view.low, function (symbol) { return symbol.address; });
    var symbolsTo = lowerBound(view.symbols, view.high, function (symbol) { return symbol.address; });
    var ticks = svgElement('g', { class: 'symbols' }, svg);
    if (symbolsTo - symbolsFrom <= SYMBOL_TITLES_UP_TO) {
      var lastNameRight = -Infinity;
      for (var k = symbolsFrom; k < symbolsTo; k++) {
        var symbol = view.symbols[k];
        var sx = x(symbol.address);
        var owner = result.sections[symbol.section];
        var label = nameAttribute(symbol.name) + ' ' + hex(symbol.address) +
          (owner ? ' in ' + nameAttribute(owner.name) : '');
        var tick = svgElement('line', {
          x1: sx, x2: sx, y1: tickTop, y2: tickTop + 12, class: 'symbol',
          'data-symbol': nameAttribute(symbol.name), 'data-goto': hex(symbol.address)
        }, ticks);
        svgTitle(tick, label);
        svgElement('path', {
          d: 'M' + (sx - 4) + ' ' + (tickTop + 12) + 'h8l-4 -6z', class: 'symbol-head',
          'data-goto': hex(symbol.address)
        }, ticks);
        // A wider invisible line over each tick makes it easy to point at.
        var hit = svgElement('line', {
          x1: sx, x2: sx, y1: tickTop, y2: namesTop + 2, class: 'symbol-hit',
          'data-goto': hex(symbol.address)
        }, ticks);
        svgTitle(hit, label);
        var symbolName = nameAttribute(symbol.name);
        var nameLeft = sx - textWidth(symbolName) / 2;
        if (nameLeft >= 0 && nameLeft >= lastNameRight + MAP_LABEL_GAP &&
            nameLeft + textWidth(symbolName) <= width) {
          var nameText = svgElement('text', {
            x: sx, y: namesTop, class: 'symbol-name', 'text-anchor': 'middle',
            'data-symbol': nameAttribute(symbol.name)
          }, ticks);
          nameText.textContent = symbolName;
          lastNameRight = nameLeft + textWidth(symbolName);
        }
      }
    } else {
      // One marker per half pixel is all that can be seen.
      var seen = new Set();
      var d = '';
      for (var q = symbolsFrom; q < symbolsTo; q++) {
        var half = Math.round(x(view.symbols[q].address) * 2);
        if (!seen.has(half)) {
          seen.add(half);
          d += 'M' + half / 2 + ' ' + tickTop + 'v12';
        }
      }
      svgTitle(svgElement('path', { d: d, class: 'symbol' }, ticks),
        plural(symbolsTo - symbolsFrom, 'symbol') + ': zoom in for their names');
    }

    // The address axis: round addresses, far enough apart for their labels.
    var axis = svgElement('g', { class: 'axis-group' }, svg);
    svgElement('line', { x1: 1, x2: width - 1, y1: axisTop, y2: axisTop, class: 'axis' }, axis);
    var step = axisStep(span, width, textWidth(hex(view.high)) + 24);
    for (var mark = Math.ceil(view.low / step) * step; mark <= view.high; mark += step) {
      var ax = x(mark);
      svgElement('line', { x1: ax, x2: ax, y1: axisTop, y2: axisTop + 5, class: 'axis' }, axis);
      var labelText = hex(mark);
      var anchor = ax - textWidth(labelText) / 2 < 0 ? 'start' :
        ax + textWidth(labelText) / 2 > width ? 'end' : 'middle';
      var t = svgElement('text', {
        x: ax, y: axisTop + 18, class: 'axis-label', 'text-anchor': anchor
      }, axis);
      t.textContent = labelText;
    }

    // Where the dump's cursor is, shared with the dump and the load map.
    if (state.selected !== null && state.selected >= view.low && state.selected < view.high) {
      var sx2 = x(state.selected);
      svgElement('rect', {
        x: sx2 - 1, y: barTop - 4, width: Math.max(scale, 2) + 1, height: barHeight + 8,
        class: 'selected', 'data-address': hex(state.selected)
      }, svg);
    }
    frame.innerHTML = svgMarkup(svg);
    $('map-view').textContent = (view.low === view.range.low && view.high === view.range.high ?
      'The whole range, ' : 'Showing ') + hex(view.low) + ' to ' + hex(view.high - 1) + ' (' +
      hex(span) + ' bytes' + (span < view.range.high - view.range.low ? ' of ' +
      hex(view.range.high - view.range.low) : '') + ').';
    $('map-zoom-in').disabled = span <= MAP_MIN_SPAN;
    $('map-zoom-out').disabled = $('map-whole').disabled = span >= view.range.high - view.range.low;
    $('map-left').disabled = view.low <= view.range.low;
    $('map-right').disabled = view.high >= view.range.high;
  }

  // Zooms by `factor` (below 1: in) around the address `at`, keeping it where it is on the map.
  function zoomMap(factor, at) {
    var view = state.map;
    if (!view) {
      return;
    }
    var whole = view.range.high - view.range.low;
    var span = view.high - view.low;
    var next = Math.max(MAP_MIN_SPAN, Math.min(whole, Math.round(span * factor)));
    if (at === undefined) {
      at = view.low + span / 2;
    }
    var low = Math.round(at - (at - view.low) * next / span);
    setMapView(low, low + next);
  }

  function panMap(fraction) {
    var view = state.map;
    if (!view) {
      return;
    }
    var span = view.high - view.low;
    var by;
    if (isFinite(fraction)) {
      by = Math.round(span * fraction) || (fraction > 0 ? 1 : -1);
    } else { // to an end
      by = fraction > 0 ? view.range.high - view.high : view.range.low - view.low;
    }
    setMapView(view.low + by, view.high + by);
  }

  function setMapView(low, high) {
    var view = state.map;
    var span = high - low;
    low = Math.max(view.range.low, Math.min(low, view.range.high - span));
    view.low = low;
    view.high = low + span;
    scheduleMap();
  }

  function scheduleMap() {
    if (!state.mapPending) {
      state.mapPending = true;
      requestAnimationFrame(function () {
        state.mapPending = false;
        if (state.result && state.result.report !== null) {
          renderMemoryMap(state.result);
        }
      });
    }
  }

  // The address under a point of the map.
  function mapAddressAt(clientX) {
    var svg = $('memory-map');
    var box = svg.getBoundingClientRect();
    var view = state.map;
    return view.low + (clientX - box.left - 1) / (box.width - 2) * (view.high - view.low);
  }

  function wireMemoryMap() {
    watchDistances();
    var frame = $('memory-map-frame');
    frame.addEventListener('wheel', function (event) {
      if (!state.map || !$('memory-map')) {
        return;
      }
      event.preventDefault();
      if (event.shiftKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) {
        panMap((event.deltaX || event.deltaY) > 0 ? 0.1 : -0.1);
      } else {
        zoomMap(event.deltaY < 0 ? 0.5 : 2, mapAddressAt(event.clientX));
      }
    }, { passive: false });
    // Dragging pans.
    var drag = null;
    frame.addEventListener('pointerdown', function (event) {
      if (state.map && event.button === 0) {
        drag = { x: event.clientX, low: state.map.low, moved: false };
      }
    });
    frame.addEventListener('pointermove', function (event) {
      if (!drag) {
        return;
      }
      var box = $('memory-map').getBoundingClientRect();
      var dx = event.clientX - drag.x;
      if (Math.abs(dx) > 3) {
        drag.moved = true;
        var span = state.map.high - state.map.low;
        var low = Math.round(drag.low - dx / box.width * span);
        setMapView(low, low + span);
      }
    });
    window.addEventListener('pointerup', function () {
      if (drag && drag.moved) {
        state.mapDragged = true; // the click that ends a drag goes nowhere
        setTimeout(function () { state.mapDragged = false; }, 0);
      }
      drag = null;
    });
    frame.addEventListener('keydown', function (event) {
      var keys = {
        '+': function () { zoomMap(0.5); }, '=': function () { zoomMap(0.5); },
        '-': function () { zoomMap(2); }, '0': function () { showWholeMap(); },
        ArrowLeft: function () { panMap(-0.1); }, ArrowRight: function () { panMap(0.1); },
        Home: function () { panMap(-Infinity); }, End: function () { panMap(Infinity); },
        Enter: chooseMapMiddle, ' ': chooseMapMiddle
      };
      if (keys[event.key] && !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        keys[event.key]();
      }
    });
    $('map-zoom-in').addEventListener('click', function () { zoomMap(0.5, mapCentre()); });
    $('map-zoom-out').addEventListener('click', function () { zoomMap(2, mapCentre()); });
    $('map-left').addEventListener('click', function () { panMap(-0.5); });
    $('map-right').addEventListener('click', function () { panMap(0.5); });
    $('map-whole').addEventListener('click', showWholeMap);
  }

  // Enter or Space on the map chooses what lies under the line at its middle (drawn while the map
  // has the focus): the symbol there when one is within a few pixels, else the byte there, shown
  // in the dump as a click on it would.
  function chooseMapMiddle() {
    var view = state.map;
    if (!view || !state.result || state.result.report === null) {
      return;
    }
    var middle = Math.floor((view.low + view.high) / 2);
    var at = middle;
    if (view.symbols && view.symbols.length > 0) {
      var width = $('memory-map-frame').clientWidth || 1000;
      var near = (view.high - view.low) * 4 / width; // four pixels, in bytes
      var k = lowerBound(view.symbols, middle - near, function (symbol) { return symbol.address; });
      if (k < view.symbols.length && view.symbols[k].address <= middle + near) {
        at = view.symbols[k].address;
      }
    }
    goToAddress(at);
  }

  // Zooming with the buttons keeps the selected address in view when it is.
  function mapCentre() {
    var view = state.map;
    return state.selected !== null && state.selected >= view.low && state.selected < view.high ?
      state.selected : undefined;
  }

  function showWholeMap() {
    if (state.map) {
      setMapView(state.map.range.low, state.map.range.high);
    }
  }

  // The map shows `address`, moving to it when it lies outside the part in view.
  function mapShow(address) {
    var view = state.map;
    if (!view) {
      return;
    }
    if (address < view.low || address >= view.high) {
      var span = view.high - view.low;
      setMapView(Math.round(address - span / 2), Math.round(address - span / 2) + span);
    } else {
      scheduleMap();
    }
  }

  // ---------------------------------------------------------------- the dump

  // The dump as the report has it: rows of 16 cells from result.dump.first, each a byte,
  // reserved ('..') or outside every section ('xx'): result.dump.kinds[k] one of these (the
  // core's DumpKind), result.dump.values[k] the byte.
  var BYTE = 0;
  var RESERVED = 1;
  var OUTSIDE = 2;

  // The fields the modification records changed: bytes from the field's address, one per two
  // half-bytes, rounded up (an odd field begins at the low half of its first byte). Records on the
  // same field share it. All in typed arrays, since a large program has hundreds of thousands of
  // records: field f's address, half-bytes and first record (the others linked from it by
  // nextRecord); which fields hold a byte, a list per byte over the dump's range (entries linked
  // from the byte's head).
  function buildFields(result, parsed) {
    var size = parsed.rows * 16;
    var records = result.relocations;
    var count = records.count;
    var inDump = function (index) {
      var bytes = Math.ceil(records.halfBytes[index] / 2);
      var offset = records.address[index] - parsed.first;
      return bytes > 0 && offset >= 0 && offset + bytes <= size ? bytes : 0;
    };
    var entries = 0;
    for (var i = 0; i < count; i++) {
      entries += inDump(i);
    }
    var head = new Int32Array(size).fill(-1);
    var entryField = new Int32Array(entries);
    var entryNext = new Int32Array(entries);
    var fields = {
      count: 0, address: new Uint32Array(count), halfBytes: new Uint8Array(count),
      firstRecord: new Int32Array(count), lastRecord: new Int32Array(count),
      nextRecord: new Int32Array(count).fill(-1), head: head, entryField: entryField,
      entryNext: entryNext
    };
    var used = 0;
    for (var index = 0; index < count; index++) {
      var bytes = inDump(index);
      if (bytes === 0) {
        continue;
      }
      var address = records.address[index];
      var halfBytes = records.halfBytes[index];
      var offset = address - parsed.first;
      var same = -1;
      for (var e = head[offset]; e >= 0; e = entryNext[e]) {
        var f = entryField[e];
        if (fields.address[f] === address && fields.halfBytes[f] === halfBytes) {
          same = f;
          break;
        }
      }
      if (same >= 0) {
        fields.nextRecord[fields.lastRecord[same]] = index;
        fields.lastRecord[same] = index;
        continue;
      }
      var added = fields.count++;
      fields.address[added] = address;
      fields.halfBytes[added] = halfBytes;
      fields.firstRecord[added] = index;
      fields.lastRecord[added] = index;
      for (var b = 0; b < bytes; b++) {
        entryField[used] = added;
        entryNext[used] = head[offset + b];
        head[offset + b] = used++;
      }
    }
    return fields;
  }

  // Field `id` as an object: {id, address, halfBytes, bytes, odd, relocations (its records)}.
  function fieldOf(fields, id) {
    var relocations = [];
    for (var r = fields.firstRecord[id]; r >= 0; r = fields.nextRecord[r]) {
      relocations.push(r);
    }
    var halfBytes = fields.halfBytes[id];
    return {
      id: id, address: fields.address[id], halfBytes: halfBytes, bytes: Math.ceil(halfBytes / 2),
      odd: halfBytes % 2 === 1, relocations: relocations
    };
  }

  // The fields that hold the byte at `address`, in the order of their first records; null if none.
  function fieldsAt(view, address) {
    var offset = address - view.parsed.first;
    var fields = dumpFields(view);
    if (offset < 0 || offset >= fields.head.length || fields.head[offset] < 0) {
      return null;
    }
    var found = [];
    for (var e = fields.head[offset]; e >= 0; e = fields.entryNext[e]) {
      found.push(fieldOf(fields, fields.entryField[e]));
    }
    return found.reverse();
  }

  // The lines of the field's records as the relocation listing shows them; until the core has
  // made them, each record's file and line.
  function fieldTexts(view, field) {
    var records = view.result.relocations;
    return field.relocations.map(function (i) {
      if (!records.text) {
        return shownName(view.result.sections[records.section[i]].file) + ':' + records.line[i];
      }
      return displayText(bytesText(records.text.subarray(records.textAt[i], records.textAt[i + 1])));
    });
  }

  function renderDump(result) {
    var dump = $('dump');
    dump.textContent = '';
    var parsed = result.dump.rows > 0 ? result.dump : null;
    if (!parsed) {
      $('dump-rows').textContent = '';
      return;
    }
    // Sections by address, for finding a byte's section with a binary search.
    var sections = result.sections.map(function (section, index) {
      return { start: section.imageAddress, end: section.imageAddress + section.length, index: index };
    }).filter(function (s) { return s.end > s.start; }).sort(function (a, b) {
      return a.start - b.start;
    });
    state.dump = {
      parsed: parsed, sections: sections, fields: null, result: result, // fields: dumpFields
      from: -1, to: -1, target: -1, fieldStarts: null,
      cursor: result.startAddress >= parsed.first && result.startAddress < parsed.first +
        parsed.rows * 16 ? result.startAddress : parsed.first
    };
    $('dump-rows').textContent = plural(parsed.rows, 'row') + ', ' + hex(parsed.first) + ' to ' +
      hex(parsed.first + parsed.rows * 16 - 1);
    var head = element('div', 'dump-head');
    head.setAttribute('aria-hidden', 'true');
    var columns = '<span class="addr">Address</span>';
    for (var c = 0; c < 16; c++) {
      columns += (c % 4 === 0 ? '<span class="gap"> </span>' : '') + '<span class="head-cell">+' +
        c.toString(16).toUpperCase() + '</span>';
    }
    head.innerHTML = columns;
    var sizer = element('div', 'dump-sizer');
    sizer.style.height = parsed.rows * ROW_HEIGHT + 'px';
    var win = element('div', 'dump-window');
    sizer.appendChild(win);
    dump.append(head, sizer);
    // A short dump takes only the room it needs; a long one scrolls inside a fixed height.
    var height = Math.min(parsed.rows, 24) * ROW_HEIGHT + DUMP_HEAD_HEIGHT;
    dump.style.height = height + 2 + 'px'; // and its borders
    // Drawn as at the top; the scroll position goes there once laid out (setting it now would lay
    // the page out at once). Far below the screen, the rows wait until the dump comes near
    // (drawWaitingParts).
    if (state.dumpNear) {
      drawDumpWindow(false, { scrollTop: 0, clientHeight: height });
    } else {
      state.dumpDeferred = true;
    }
  }

  // The dump's fields (buildFields), made when first asked for.
  function dumpFields(view) {
    if (!view.fields) {
      view.fields = buildFields(view.result, view.parsed);
    }
    return view.fields;
  }

  function sectionAt(sections, address) {
    var low = 0;
    var high = sections.length - 1;
    while (low <= high) {
      var mid = (low + high) >> 1;
      if (address < sections[mid].start) {
        high = mid - 1;
      } else if (address >= sections[mid].end) {
        low = mid + 1;
      } else {
        return sections[mid];
      }
    }
    return null;
  }

  // Draws the rows in view (and a few around them) and nothing else.
  function drawDumpWindow(force, known) {
    var view = state.dump;
    if (!view) {
      return;
    }
    state.dumpDeferred = false;
    var dump = $('dump');
    var win = dump.querySelector('.dump-window');
    var scrollTop = known ? known.scrollTop : dump.scrollTop;
    var clientHeight = known ? known.clientHeight : dump.clientHeight;
    var top = Math.max(0, scrollTop - DUMP_HEAD_HEIGHT);
    var from = Math.max(0, Math.floor(top / ROW_HEIGHT) - ROWS_AROUND);
    var to = Math.min(view.parsed.rows,
      Math.ceil((top + clientHeight) / ROW_HEIGHT) + ROWS_AROUND);
    if (!force && from === view.from && to === view.to) {
      return;
    }
    view.from = from;
    view.to = to;
    var html = '';
    for (var r = from; r < to; r++) {
      html += dumpRowHtml(view, r);
    }
    win.style.top = from * ROW_HEIGHT + 'px';
    win.innerHTML = html;
    if (window.zendrelRunView) {
      window.zendrelRunView.dumpDrawn(win);
    }
    markCursor();
    if (!known) {
      markDumpScrolling();
    }
  }

  // A dump wider than its box (a phone) says that it scrolls sideways. While the dump is below
  // the screen its rows are not laid out, and it is asked again when it comes near
  // (contentvisibilityautostatechange).
  function markDumpScrolling() {
    var dump = $('dump');
    var head = dump.querySelector('.dump-head');
    if (head && head.checkVisibility && !head.checkVisibility({ contentVisibilityAuto: true })) {
      return;
    }
    var scrolls = !!state.dump && dump.scrollWidth > dump.clientWidth + 1;
    dump.classList.toggle('scrolls-x', scrolls);
    $('dump-scroll-hint').hidden = !scrolls;
  }

  // The dump is one stop for Tab; in it the arrow keys move a cursor byte by byte and row by
  // row (Home, End, Page Up and Down, Ctrl+Home and Ctrl+End too, N and P to the next and the
  // previous outlined field). The focus stays on the dump itself, so redrawing the rows never
  // takes it away; the cursor's byte is its active descendant.
  function markCursor() {
    var view = state.dump;
    var dump = $('dump');
    var cell = view ? document.getElementById('dump-cursor') : null;
    if (cell) {
      dump.setAttribute('aria-activedescendant', 'dump-cursor');
    } else {
      dump.removeAttribute('aria-activedescendant');
    }
  }

  function moveCursor(address) {
    var view = state.dump;
    if (!view) {
      return;
    }
    var parsed = view.parsed;
    var last = parsed.first + parsed.rows * 16 - 1;
    address = Math.max(parsed.first, Math.min(last, address));
    var old = document.getElementById('dump-cursor');
    if (old) {
      old.classList.remove('cursor');
      old.removeAttribute('id');
      old.removeAttribute('aria-label');
    }
    view.cursor = address;
    // Scroll just enough to show the cursor's row.
    var dump = $('dump');
    var head = dump.querySelector('.dump-head').offsetHeight;
    var row = Math.floor((address - parsed.first) / 16);
    var rowTop = row * ROW_HEIGHT;
    var seen = dump.clientHeight - head;
    if (rowTop < dump.scrollTop) {
      dump.scrollTop = rowTop;
    } else if (rowTop + ROW_HEIGHT > dump.scrollTop + seen) {
      dump.scrollTop = rowTop + ROW_HEIGHT - seen;
    }
    drawDumpWindow();
    var cell = dump.querySelector('.cell[data-address="' + hex(address) + '"]');
    if (cell) {
      cell.classList.add('cursor');
      cell.id = 'dump-cursor';
      cell.setAttribute('aria-label', cellName(view, address));
      lightFields(cell);
    }
    markCursor();
    describeCell(address);
    select(address);
  }

  // What the run view (run_view.js) asks of the dump: the address at its cursor, and to move it.
  var runViewHooks = {
    cursor: function () { return state.dump ? state.dump.cursor : null; },
    goTo: function (address) { moveCursor(address); $('dump').focus(); }
  };

  // The address selected, the same in the dump (its cursor), the memory map (a mark, moved into
  // view) and the load map (the row of the section, or the symbol, at it).
  function select(address) {
    state.selected = address;
    mapShow(address);
    var table = $('load-map');
    table.querySelectorAll('tr.selected').forEach(function (row) {
      row.classList.remove('selected');
      row.removeAttribute('aria-current');
    });
    var view = state.dump;
    var section = view ? sectionAt(view.sections, address) : null;
    if (!section) {
      return;
    }
    var name = nameAttribute(view.result.sections[section.index].name);
    var rows = table.querySelectorAll('tr[data-section="' + cssString(name) + '"]');
    var chosen = null;
    rows.forEach(function (row) {
      var at = parseInt(row.querySelector('a.goto').dataset.goto, 16);
      if (row.classList.contains('section-row') ? !chosen : at === address) {
        chosen = row;
      }
    });
    if (chosen) {
      chosen.classList.add('selected');
      chosen.setAttribute('aria-current', 'true');
    }
  }

  function cssString(text) {
    return text.replace(/["\\]/g, '\\$&');
  }

  // The outlined field after (by +1) or before (by -1) the cursor's byte.
  function nextField(view, by) {
    if (!view.fieldStarts) {
      var fields = dumpFields(view);
      view.fieldStarts = fields.address.slice(0, fields.count).sort();
    }
    var starts = view.fieldStarts;
    var low = 0;
    var high = starts.length;
    while (low < high) { // the first start at or past the cursor
      var mid = (low + high) >> 1;
      if (starts[mid] < view.cursor) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (by > 0) {
      while (low < starts.length && starts[low] <= view.cursor) {
        low++;
      }
      return low < starts.length ? starts[low] : null;
    }
    return low > 0 ? starts[low - 1] : null;
  }

  function onDumpKey(event) {
    var view = state.dump;
    if (!view || event.altKey || event.metaKey) {
      return;
    }
    var rows = Math.max(1, Math.floor(($('dump').clientHeight - DUMP_HEAD_HEIGHT) / ROW_HEIGHT) - 1);
    var at = view.cursor;
    var column = (at - view.parsed.first) % 16;
    var to = null;
    switch (event.key) {
    case 'ArrowLeft': to = at - 1; break;
    case 'ArrowRight': to = at + 1; break;
    case 'ArrowUp': to = at - 16; break;
    case 'ArrowDown': to = at + 16; break;
    case 'PageUp': to = at - 16 * rows; break;
    case 'PageDown': to = at + 16 * rows; break;
    case 'Home': to = event.ctrlKey ? view.parsed.first : at - column; break;
    case 'End': to = event.ctrlKey ? view.parsed.first + view.parsed.rows * 16 - 1 : at - column + 15; break;
    case 'n': case 'N': case 'p': case 'P':
      if (event.ctrlKey) {
        return;
      }
      to = nextField(view, event.key === 'n' || event.key === 'N' ? 1 : -1);
      if (to === null) {
        event.preventDefault();
        return;
      }
      break;
    default: return;
    }
    event.preventDefault();
    moveCursor(to);
  }

  // The bytes of the fields a cell belongs to light up together.
  function lightFields(cell) {
    var dump = $('dump');
    dump.querySelectorAll('.cell.lit').forEach(function (lit) {
      lit.classList.remove('lit');
    });
    (cell.dataset.fields || '').split(' ').filter(Boolean).forEach(function (id) {
      dump.querySelectorAll('.cell[data-fields~="' + id + '"]').forEach(function (part) {
        part.classList.add('lit');
      });
    });
  }

  // A cell's title: the lines of the records of the fields it belongs to.
  function cellTitle(view, fields) {
    return fields.map(function (field) {
      return fieldTexts(view, field).join('\n');
    }).join('\n');
  }

  function dumpRowHtml(view, row) {
    var parsed = view.parsed;
    var rowAddress = parsed.first + row * 16;
    var html = '<div class="dump-row" role="row" data-address="' + hex(rowAddress) +
      '"><span class="addr" role="rowheader">' + hex(rowAddress) + '</span>';
    for (var c = 0; c < 16; c++) {
      if (c % 4 === 0) {
        html += '<span class="gap" aria-hidden="true"> </span>';
      }
      var address = rowAddress + c;
      var k = row * 16 + c;
      var kind = parsed.kinds[k];
      var text = kind === RESERVED ? '..' : kind === OUTSIDE ? 'xx' : hex(parsed.values[k], 2);
      var classes = 'cell';
      var section = kind === OUTSIDE ? null : sectionAt(view.sections, address);
      if (section) {
        classes += ' s' + (section.index % PALETTE_SIZE);
      }
      if (kind !== BYTE) {
        classes += kind === RESERVED ? ' reserved' : ' outside';
      }
      var attributes = ' data-address="' + hex(address) + '"';
      var fields = fieldsAt(view, address);
      if (fields) {
        classes += ' field';
        fields.forEach(function (field) {
          if (field.address === address) {
            classes += field.odd ? ' field-first field-odd' : ' field-first';
          }
          if (field.address + field.bytes - 1 === address) {
            classes += ' field-last';
          }
        });
        attributes += ' title="' + escapeHtml(cellTitle(view, fields)) + '" data-fields="' +
          fields.map(function (field) { return field.id; }).join(' ') + '"';
      }
      if (address === view.target) {
        classes += ' target';
      }
      if (address === view.cursor) {
        classes += ' cursor';
        attributes += ' id="dump-cursor" aria-label="' + escapeHtml(cellName(view, address)) + '"';
      }
      html += '<span class="' + classes + '" role="gridcell"' + attributes + '>' + text + '</span>';
    }
    return html + '</div>';
  }

  function goToAddress(address) {
    var view = state.dump;
    if (!view) {
      return;
    }
    var parsed = view.parsed;
    var last = parsed.first + parsed.rows * 16 - 1;
    if (address < parsed.first || address > last) {
      gotoMessage(hex(address) + ' is outside the dump, which runs from ' + hex(parsed.first) +
        ' to ' + hex(last) + '.');
      return false;
    }
    gotoMessage('');
    var dump = $('dump');
    var row = Math.floor((address - parsed.first) / 16);
    view.target = address;
    dump.scrollTop = Math.max(0, row * ROW_HEIGHT - dump.clientHeight / 3);
    view.cursor = address;
    drawDumpWindow(true);
    dump.scrollIntoView({ block: 'nearest' });
    describeCell(address);
    select(address);
    return true;
  }

  // What "Go to address" could not show, beside it ('' once it could).
  function gotoMessage(text) {
    $('dump-goto-message').textContent = text;
    $('dump-goto').setAttribute('aria-invalid', text === '' ? 'false' : 'true');
  }

  // The name of the byte at the cursor, as a screen reader says it: its address, what it holds
  // and its section, and whether a modification record changed it.
  function cellName(view, address) {
    var k = address - view.parsed.first;
    var kind = view.parsed.kinds[k];
    var section = kind === OUTSIDE ? null : sectionAt(view.sections, address);
    return hex(address) + ': ' + (kind === RESERVED ? 'reserved' : kind === OUTSIDE ?
      'outside every section' : 'byte ' + hex(view.parsed.values[k], 2)) +
      (section ? ', in ' + nameAttribute(view.result.sections[section.index].name) : '') +
      (fieldsAt(view, address) ? ', changed by a modification record' : '');
  }

  // One line under the dump on the byte pointed at: its address, content, section and records.
  function describeCell(address) {
    var view = state.dump;
    if (!view) {
      return;
    }
    view.described = address;
    var k = address - view.parsed.first;
    if (k < 0 || k >= view.parsed.rows * 16) {
      return;
    }
    var kind = view.parsed.kinds[k];
    var section = kind === OUTSIDE ? null : sectionAt(view.sections, address);
    var text = hex(address) + ': ' + (kind === RESERVED ? 'reserved' : kind === OUTSIDE ?
      'outside every section' : hex(view.parsed.values[k], 2)) +
      (section ? ', in ' + nameAttribute(view.result.sections[section.index].name) : '');
    var fields = fieldsAt(view, address);
    var detail = $('dump-detail');
    detail.textContent = '';
    if (fields) {
      text += '; changed by:\n' + fields.map(function (field) {
        return fieldTexts(view, field).join('\n');
      }).join('\n');
    }
    detail.appendChild(element('p', 'detail-line', text));
    if (fields) {
      var records = view.result.relocations;
      fields.forEach(function (field) {
        field.relocations.forEach(function (i) {
          detail.appendChild(recordInContext(view.result.sections[records.section[i]].file,
            records.line[i]));
        });
      });
    }
  }

  // A modification record's line of its file, quoted as the diagnostics quote a record: the
  // file and line, then the line's number, a bar and the line (a byte that does not print as
  // \xHH, a line past 120 columns cut with ...).
  function recordInContext(file, line) {
    var pre = element('pre', 'context');
    pre.appendChild(element('span', 'gutter', shownName(file) + ':' + line + ':\n'));
    var number = String(line).padStart(5, ' ');
    pre.appendChild(element('span', 'gutter', number + ' | '));
    pre.appendChild(document.createTextNode(quotedLine(file, line)));
    return pre;
  }

  function quotedLine(file, line) {
    var bytes = state.runFiles && state.runFiles.get(file);
    if (!bytes) {
      return '';
    }
    var starts = state.lineStarts.get(file);
    if (!starts) {
      starts = [0];
      for (var i = 0; i < bytes.length; i++) {
        if (bytes[i] === 10 && i + 1 < bytes.length) {
          starts.push(i + 1);
        }
      }
      state.lineStarts.set(file, starts);
    }
    if (line < 1 || line > starts.length) {
      return '';
    }
    var from = starts[line - 1];
    var to = line < starts.length ? starts[line] - 1 : bytes.length;
    while (to > from && (bytes[to - 1] === 10 || bytes[to - 1] === 13)) {
      to--;
    }
    var text = escapeLine(bytes.subarray(from, to));
    return text.length > 120 ? text.slice(0, 117) + '...' : text;
  }

  // Bytes as a terminal line: UTF-8 as text, every other byte below 0x20, 0x7F and C1 as \xHH.
  function escapeLine(bytes) {
    var text = '';
    var i = 0;
    while (i < bytes.length) {
      var b = bytes[i];
      var size = b < 0x80 ? 1 : b >= 0xc2 && b < 0xe0 ? 2 : b >= 0xe0 && b < 0xf0 ? 3 :
        b >= 0xf0 && b < 0xf5 ? 4 : 0;
      if (size === 1) {
        text += b < 0x20 || b === 0x7f ? '\\x' + hex(b, 2) : String.fromCharCode(b);
        i++;
        continue;
      }
      var decoded = null;
      if (size > 1 && i + size <= bytes.length) {
        try {
          decoded = utf8.decode(bytes.subarray(i, i + size));
        } catch (notUtf8) {
          decoded = null;
        }
      }
      if (decoded !== null && !/[\u0080-\u009f]/.test(decoded)) {
        text += decoded;
        i += size;
      } else {
        text += '\\x' + hex(b, 2);
        i++;
      }
    }
    return text;
  }

  // ---------------------------------------------------------------- saving the report

  function saveReport() {
    var result = state.result;
    if (!result || result.report === null) {
      return;
    }
    download(result.report, displayText(result.reportFile || 'outfile'));
  }

  // The file the run shown wrote for an output (its button's data-file), as the disk held it.
  function saveOutput(event) {
    var result = state.result;
    var name = event.currentTarget.dataset.file;
    if (!result || !result.outputs || !result.outputs[name]) {
      return;
    }
    download(result.outputs[name], name);
  }

  function download(bytes, name) {
    if (state.downloadUrl) {
      URL.revokeObjectURL(state.downloadUrl);
    }
    var blob = new Blob([bytes], { type: 'application/octet-stream' });
    state.downloadUrl = URL.createObjectURL(blob);
    var anchor = element('a');
    anchor.href = state.downloadUrl;
    anchor.download = name;
    document.body.appendChild(anchor);
    anchor.click();
    anchor.remove();
  }

  // ---------------------------------------------------------------- help and the command line

  // The help dialog: the Help button, or ? anywhere but where text is typed; Esc or Close shuts it
  // and the focus goes back where it was.
  function wireHelp() {
    var dialog = $('help');
    var opener = null;
    function open() {
      if (dialog.open) {
        return;
      }
      opener = document.activeElement;
      if (typeof dialog.showModal === 'function') {
        dialog.showModal();
      } else {
        dialog.setAttribute('open', '');
      }
      $('help-close').focus();
    }
    $('help-button').addEventListener('click', open);
    $('help-close').addEventListener('click', function () {
      if (typeof dialog.close === 'function') {
        dialog.close();
      } else {
        dialog.removeAttribute('open');
      }
    });
    dialog.addEventListener('close', function () {
      if (opener && opener.focus && document.contains(opener)) {
        opener.focus();
      }
    });
    document.addEventListener('keydown', function (event) {
      var target = event.target;
      var typing = target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
      if (event.key === '?' && !typing && !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        open();
      }
    });
  }

  // Copies the command line; where the clipboard cannot be written, selects it for copying.
  function copyCommand() {
    var text = state.commandText || $('command').textContent;
    var said = function (message) {
      $('copy-status').textContent = message;
    };
    var select = function () {
      var range = document.createRange();
      range.selectNodeContents($('command'));
      var selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      said('Selected: press Ctrl+C to copy it.');
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).then(function () {
        said('Copied.');
      }, select);
    } else {
      select();
    }
  }

  // ---------------------------------------------------------------- the editor

  // One input file at a time in a textarea, with a gutter of line numbers and, behind the text,
  // the fields of each record tinted by their kind and the diagnostics of the run shown
  // underlined. Only the lines in view are drawn, so a file of a hundred thousand lines scrolls as
  // quickly as a short one. An edit changes the file's bytes a moment after the last key, which
  // marks the result out of date (and links again by itself when the last run was quick).

  var EDITOR_LINE_HEIGHT = 20; // px, style.css's #editor-area line-height
  var EDITOR_PADDING = 6; // px, the textarea's padding (style.css)
  var EDITOR_SYNC_MS = 150; // an edit becomes the file's bytes this long after the last key
  var EDITOR_DRAWN_COLUMNS = 2000; // a longer line is tinted up to here only
  var EDITOR_MAX_BYTES = 16 * 1024 * 1024; // a larger file is not opened in the editor
  var EDITOR_PAGE_LINES = 1000; // lines in the text box at once (showEditorPage)

  // The fields of a record line, each {from, to, kind, label} (character offsets, `to` past the
  // last), as the loader reads them: the letter in column 1, then the fields by column.
  function recordFields(line) {
    var fields = [];
    var length = line.length;
    function add(from, to, kind, label) {
      if (from < length) {
        fields.push({ from: from, to: Math.min(to, length), kind: kind, label: label });
      }
    }
    var at;
    switch (line.charAt(0)) {
    case 'H':
      add(0, 1, 'f-kind', 'H (header) record');
      add(1, 7, 'f-name', 'program name');
      add(7, 13, 'f-addr', 'start address');
      add(13, 19, 'f-len', 'length of the section');
      break;
    case 'D':
      add(0, 1, 'f-kind', 'D (define) record');
      for (at = 1; at < length; at += 12) {
        add(at, at + 6, 'f-name', 'defined name');
        add(at + 6, at + 12, 'f-addr', 'its address');
      }
      break;
    case 'R':
      add(0, 1, 'f-kind', 'R (refer) record');
      for (at = 1; at < length; at += 8) {
        add(at, at + 2, 'f-ref', 'reference number');
        add(at + 2, at + 8, 'f-name', 'referred name');
      }
      break;
    case 'T':
      add(0, 1, 'f-kind', 'T (text) record');
      add(1, 7, 'f-addr', 'start address');
      add(7, 9, 'f-len', 'length in bytes');
      for (at = 9; at < length; at += 2) {
        add(at, at + 2, (at - 9) % 4 === 0 ? 'f-code' : 'f-code2',
          'object code, byte ' + ((at - 9) / 2 + 1));
      }
      break;
    case 'M':
      add(0, 1, 'f-kind', 'M (modification) record');
      add(1, 7, 'f-addr', 'address of the field');
      add(7, 9, 'f-len', 'length of the field in half-bytes');
      add(9, 10, 'f-sign', 'sign');
      // By reference number (columns 11-12) when nothing but blanks follows, else by name.
      if (/^ *$/.test(line.slice(12))) {
        add(10, 12, 'f-ref', 'reference number');
      } else {
        add(10, 16, 'f-name', 'name');
      }
      break;
    case 'E':
      add(0, 1, 'f-kind', 'E (end) record');
      add(1, 7, 'f-addr', 'address of the first instruction');
      break;
    default:
      break;
    }
    return fields;
  }

  // A file's bytes as the editor's text: UTF-8 when they are, else one character a byte. Lines
  // that all end in CR LF are edited as lines and written back with CR LF (a textarea keeps no CR).
  function editorText(bytes) {
    var text;
    var encoding = 'utf-8';
    try {
      text = utf8.decode(bytes);
    } catch (notUtf8) {
      text = bytesText(bytes);
      encoding = 'bytes';
    }
    var crlf = text.indexOf('\r\n') >= 0 && !/\r(?!\n)|[^\r]\n|^\n/.test(text);
    return { text: crlf ? text.replace(/\r\n/g, '\n') : text, crlf: crlf, encoding: encoding };
  }

  // The editor's text as the file's bytes, the other way.
  function editorBytes(text, crlf, encoding) {
    if (crlf) {
      text = text.replace(/\n/g, '\r\n');
    }
    if (encoding === 'utf-8' || !/[^\x00-\xff]/.test(text)) {
      return encoding === 'utf-8' ? new TextEncoder().encode(text) : textBytes(text);
    }
    // One byte a character, but a character typed beyond them as its UTF-8.
    var parts = [];
    var encoder = new TextEncoder();
    var plain = '';
    for (var i = 0; i < text.length; i++) {
      if (text.charCodeAt(i) <= 0xff) {
        plain += text.charAt(i);
      } else {
        parts.push(textBytes(plain));
        plain = '';
        var end = i + (text.charCodeAt(i) >= 0xd800 && text.charCodeAt(i) < 0xdc00 ? 2 : 1);
        parts.push(encoder.encode(text.slice(i, end)));
        i = end - 1;
      }
    }
    parts.push(textBytes(plain));
    var total = parts.reduce(function (sum, part) { return sum + part.length; }, 0);
    var bytes = new Uint8Array(total);
    var at = 0;
    parts.forEach(function (part) {
      bytes.set(part, at);
      at += part.length;
    });
    return bytes;
  }

  function lineStartsOf(text) {
    var starts = [0];
    var at = text.indexOf('\n');
    while (at >= 0) {
      starts.push(at + 1);
      at = text.indexOf('\n', at + 1);
    }
    return starts;
  }

  // The line (0-based) that holds offset `at`.
  function lineOfOffset(starts, at) {
    var low = 0;
    var high = starts.length - 1;
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (starts[middle] <= at) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  function editorLine(editor, line) {
    var from = editor.starts[line];
    var to = line + 1 < editor.starts.length ? editor.starts[line + 1] - 1 : editor.text.length;
    return editor.text.slice(from, to);
  }

  // Opens `file` (one of state.files) in the editor; with `line` and `column` (from 1), puts the
  // cursor there and the focus in the text.
  function openEditor(file, line, column) {
    var editor = state.editor;
    if (!editor || editor.file !== file) {
      flushEditor();
      if (file.bytes.length > EDITOR_MAX_BYTES) {
        setStatus(shownFileName(file.name) + ' is too large to edit on the page (' +
          file.bytes.length + ' bytes; up to ' + EDITOR_MAX_BYTES + ').', true);
        return;
      }
      var read = editorText(file.bytes);
      editor = state.editor = { file: file, crlf: read.crlf, encoding: read.encoding,
        syncTimer: null, drawPending: false, edited: false };
      showEditorPage(editor, read.text, 0);
      $('editor').hidden = false;
      $('editor-name').textContent = shownFileName(file.name);
      $('editor-download').textContent = 'Download ' + shownFileName(file.name);
      $('editor-commands-note').hidden = file.role !== 'commands';
    }
    markEditedFile();
    renderEditorMarks();
    var area = $('editor-text');
    if (line !== undefined) {
      var wanted = Math.max(0, line - 1);
      if (wanted < editor.first || wanted >= editor.first + editor.starts.length) {
        flushEditor();
        showEditorPage(editor, wholeText(editor),
          Math.floor(wanted / EDITOR_PAGE_LINES) * EDITOR_PAGE_LINES);
      }
      var index = Math.max(0, Math.min(wanted - editor.first, editor.starts.length - 1));
      var text = editorLine(editor, index);
      var offset = editor.starts[index] + Math.max(0, Math.min((column || 1) - 1, text.length));
      area.focus();
      area.setSelectionRange(offset, offset);
      // The line in the middle of the view.
      area.scrollTop = Math.max(0, index * EDITOR_LINE_HEIGHT - area.clientHeight / 2);
      $('editor').scrollIntoView({ block: 'nearest' });
    }
    drawEditor();
    showEditorPosition();
  }

  // The text box holds one page of the file, EDITOR_PAGE_LINES lines from line `first` (0-based),
  // and the text before and after it is kept aside: a browser lays out a text box's whole text
  // at each key, which for a file of a hundred thousand lines takes seconds.
  function showEditorPage(editor, whole, first) {
    var starts = lineStartsOf(whole);
    first = Math.max(0, Math.min(first, starts.length - 1));
    var last = Math.min(starts.length, first + EDITOR_PAGE_LINES);
    var from = starts[first];
    var to = last < starts.length ? starts[last] - 1 : whole.length;
    editor.before = whole.slice(0, from);
    editor.after = whole.slice(to);
    editor.first = first;
    editor.linesAfter = starts.length - last;
    editor.text = whole.slice(from, to);
    editor.starts = lineStartsOf(editor.text);
    var area = $('editor-text');
    area.value = editor.text;
    editor.autoHeight = null;
    fitEditorHeight(editor);
    area.scrollTop = 0;
    area.scrollLeft = 0;
    $('editor-page').hidden = first === 0 && editor.linesAfter === 0;
    showEditorPageLines(editor);
  }

  // The text box as high as its lines, from 6 to 20, as long as the reader has not made it
  // higher or lower.
  function fitEditorHeight(editor) {
    var area = $('editor-text');
    if (editor.autoHeight !== null && area.style.height !== editor.autoHeight) {
      return;
    }
    editor.autoHeight = Math.min(20, Math.max(6, editor.starts.length + 1)) * EDITOR_LINE_HEIGHT +
      2 * EDITOR_PADDING + 'px';
    area.style.height = editor.autoHeight;
  }

  function showEditorPageLines(editor) {
    var total = editor.first + editor.starts.length + editor.linesAfter;
    $('editor-lines').textContent = 'Lines ' + (editor.first + 1) + '-' +
      (editor.first + editor.starts.length) + ' of ' + total;
    $('editor-prev').disabled = editor.first === 0;
    $('editor-next').disabled = editor.linesAfter === 0;
  }

  function wholeText(editor) {
    return editor.before + editor.text + editor.after;
  }

  // The page before (by -1) or after (by 1) the one in the text box.
  function turnEditorPage(by) {
    var editor = state.editor;
    if (!editor) {
      return;
    }
    flushEditor();
    showEditorPage(editor, wholeText(editor), by < 0 ? editor.first - EDITOR_PAGE_LINES :
      editor.first + editor.starts.length);
    drawEditor();
    showEditorPosition();
  }

  function closeEditor() {
    flushEditor();
    state.editor = null;
    $('editor').hidden = true;
    markEditedFile();
  }

  // The file list's item of the file open in the editor says so.
  function markEditedFile() {
    var open = state.editor && state.editor.file;
    var items = $('file-list').children;
    for (var i = 0; i < items.length; i++) {
      var file = state.files[Number(items[i].dataset.index)];
      var edit = items[i].querySelector('.edit');
      if (edit) {
        edit.setAttribute('aria-pressed', file === open ? 'true' : 'false');
      }
    }
  }

  // After an edit: the text is read again at once (the lines and what is drawn), the file's bytes
  // a moment later.
  function onEditorInput() {
    var editor = state.editor;
    if (!editor) {
      return;
    }
    editor.text = $('editor-text').value;
    editor.starts = lineStartsOf(editor.text);
    editor.edited = true;
    showEditorPageLines(editor);
    fitEditorHeight(editor);
    drawEditor();
    showEditorPosition();
    if (editor.syncTimer !== null) {
      clearTimeout(editor.syncTimer);
    }
    editor.syncTimer = setTimeout(flushEditor, EDITOR_SYNC_MS);
  }

  // The edited text becomes the file's bytes (a file of new bytes: the result on show is out of
  // date), and the command line and storage follow.
  function flushEditor() {
    var editor = state.editor;
    if (!editor || editor.syncTimer === null && !editor.edited) {
      return;
    }
    if (editor.syncTimer !== null) {
      clearTimeout(editor.syncTimer);
      editor.syncTimer = null;
    }
    editor.edited = false;
    var file = editor.file;
    if (state.files.indexOf(file) < 0) {
      return; // removed from the list meanwhile
    }
    var bytes = editorBytes(wholeText(editor), editor.crlf, editor.encoding);
    if (sameBytes(bytes, file.bytes)) {
      return;
    }
    file.bytes = bytes;
    file.id = ++state.fileIds;
    var index = state.files.indexOf(file);
    var item = index >= 0 ? $('file-list').children[index] : null;
    var size = item && item.querySelector('.file-size');
    if (size) {
      size.textContent = bytes.length + ' bytes';
    }
    updateCommand();
  }

  function scheduleEditorDraw() {
    var editor = state.editor;
    if (editor && !editor.drawPending) {
      editor.drawPending = true;
      requestAnimationFrame(function () {
        editor.drawPending = false;
        if (state.editor === editor) {
          drawEditor();
        }
      });
    }
  }

  // The diagnostics of the run shown that fall in the file open, by line (0-based): each
  // {column (from 1), severity, text}.
  function editorMarks() {
    var marks = new Map();
    var editor = state.editor;
    if (!editor || !state.result) {
      return marks;
    }
    var name = shownFileName(editor.file.name);
    var add = function (diagnostic) {
      if (diagnostic.line > 0 && displayText(diagnostic.file) === name) {
        var line = diagnostic.line - 1;
        if (!marks.has(line)) {
          marks.set(line, []);
        }
        var mark = { column: diagnostic.column, severity: diagnostic.severity,
          text: diagnostic.severity + ': ' + displayText(diagnostic.message) };
        // A note said again under each error (the section's header) is marked once.
        if (!marks.get(line).some(function (each) {
          return each.column === mark.column && each.text === mark.text;
        })) {
          marks.get(line).push(mark);
        }
      }
      (diagnostic.notes || []).forEach(add);
    };
    state.result.diagnostics.forEach(add);
    return marks;
  }

  // The list under the editor: each diagnostic in the file open, a button that puts the cursor
  // on it (the underlines say the same to the eye).
  function renderEditorMarks() {
    var editor = state.editor;
    var list = $('editor-marks');
    list.textContent = '';
    if (!editor) {
      return;
    }
    editor.marks = editorMarks();
    var lines = Array.from(editor.marks.keys()).sort(function (a, b) { return a - b; });
    lines.forEach(function (line) {
      editor.marks.get(line).forEach(function (mark) {
        var item = element('li', 'mark-' + mark.severity);
        var button = element('button', 'editor-mark', (line + 1) + ':' + mark.column);
        button.type = 'button';
        button.dataset.line = line + 1;
        button.dataset.column = mark.column;
        item.appendChild(button);
        item.appendChild(document.createTextNode(' ' + mark.text));
        list.appendChild(item);
      });
    });
    $('editor-marks-part').hidden = lines.length === 0;
  }

  // Draws the lines in view: the gutter's numbers, and behind the text each field tinted and each
  // diagnostic's field underlined.
  function drawEditor() {
    var editor = state.editor;
    if (!editor) {
      return;
    }
    var area = $('editor-text');
    var top = Math.max(0, area.scrollTop - EDITOR_PADDING);
    var first = Math.floor(top / EDITOR_LINE_HEIGHT);
    var count = Math.ceil((area.clientHeight || 400) / EDITOR_LINE_HEIGHT) + 2;
    var last = Math.min(editor.starts.length, first + count);
    var marks = editor.marks || new Map();
    var tint = editor.file.role !== 'commands';
    var numbers = '';
    var html = '';
    for (var line = first; line < last; line++) {
      var lineMarks = marks.get(editor.first + line);
      var worst = lineMarks ? worstSeverity(lineMarks) : '';
      numbers += '<div' + (worst ? ' class="mark-' + worst + '"' : '') + '>' +
        (editor.first + line + 1) + '</div>';
      html += editorLineHtml(editorLine(editor, line), tint, lineMarks) + '\n';
    }
    var offset = first * EDITOR_LINE_HEIGHT + EDITOR_PADDING - area.scrollTop;
    var gutter = $('editor-gutter-lines');
    gutter.innerHTML = numbers;
    gutter.style.transform = 'translateY(' + offset + 'px)';
    var shade = $('editor-highlight');
    shade.innerHTML = html;
    shade.style.transform = 'translate(' + (EDITOR_PADDING - area.scrollLeft) + 'px, ' + offset + 'px)';
  }

  function worstSeverity(marks) {
    var order = ['note', 'warning', 'error'];
    return marks.reduce(function (worst, mark) {
      return order.indexOf(mark.severity) > order.indexOf(worst) ? mark.severity : worst;
    }, 'note');
  }

  // One line behind the text: a run of characters a span, its classes the field's kind and the
  // mark of a diagnostic over it. The text itself is transparent there; only tints and
  // underlines show.
  function editorLineHtml(text, tint, marks) {
    var shown = text.length > EDITOR_DRAWN_COLUMNS ? text.slice(0, EDITOR_DRAWN_COLUMNS) : text;
    var fields = tint ? recordFields(shown) : [];
    var classes = new Array(shown.length + 1).fill('');
    fields.forEach(function (field) {
      for (var i = field.from; i < field.to; i++) {
        classes[i] = field.kind;
      }
    });
    var extra = false;
    (marks || []).forEach(function (mark) {
      var from = Math.max(0, mark.column - 1);
      if (from >= shown.length) {
        extra = true; // past the end of the line: one blank marked after it
        from = shown.length;
      }
      var field = fields.filter(function (each) { return each.from <= from && from < each.to; })[0];
      var to = field ? field.to : from + 1;
      for (var i = from; i < to && i <= shown.length; i++) {
        if ((' ' + classes[i] + ' ').indexOf(' mark-' + mark.severity + ' ') < 0) {
          classes[i] += ' mark-' + mark.severity;
        }
      }
    });
    if (extra) {
      shown += ' ';
    } else {
      classes.length = shown.length;
    }
    var html = '';
    var at = 0;
    while (at < shown.length) {
      var end = at + 1;
      while (end < shown.length && classes[end] === classes[at]) {
        end++;
      }
      var part = escapeHtml(shown.slice(at, end));
      html += classes[at] ? '<span class="' + classes[at].trim() + '">' + part + '</span>' : part;
      at = end;
    }
    return html;
  }

  // Under the editor: the cursor's line and column, the record's field there, and what the run
  // shown said about that place.
  function showEditorPosition() {
    var editor = state.editor;
    if (!editor) {
      return;
    }
    var area = $('editor-text');
    var at = area.selectionStart;
    var line = lineOfOffset(editor.starts, at);
    var column = at - editor.starts[line] + 1;
    var text = 'Line ' + (editor.first + line + 1) + ', column ' + column;
    if (editor.file.role !== 'commands') {
      var fields = recordFields(editorLine(editor, line));
      var field = fields.filter(function (each) {
        return each.from <= column - 1 && column - 1 < each.to;
      })[0];
      if (field) {
        text += ': ' + fields[0].label + ', ' + (field === fields[0] ? 'its letter' : field.label) +
          ' (column' +
          (field.to - field.from > 1 ? 's ' + (field.from + 1) + '-' + field.to : ' ' + (field.from + 1)) + ')';
      }
    }
    var marks = (editor.marks && editor.marks.get(editor.first + line)) || [];
    marks.forEach(function (mark) {
      text += '. ' + mark.text;
    });
    $('editor-position').textContent = text;
  }

  // The location of a diagnostic in a file of the list, as a button that opens it there; else
  // the text as it was.
  function diagnosticLocation(diagnostic, text) {
    var name = displayText(diagnostic.file);
    var file = diagnostic.line > 0 && state.files.filter(function (each) {
      return shownFileName(each.name) === name;
    })[0];
    if (!file) {
      return element('span', 'location', text);
    }
    var button = element('button', 'location', text);
    button.type = 'button';
    button.title = 'Open ' + name + ' at line ' + diagnostic.line + ' in the editor';
    button.zendrelPlace = { file: file, line: diagnostic.line, column: diagnostic.column };
    return button;
  }

  // A new, empty file of the name typed (or new1.obj, new2.obj, ...), opened in the editor.
  function newFile() {
    var input = $('new-file-name');
    var name = input.value.trim();
    var problem = $('new-file-error');
    if (name === '') {
      for (var n = 1; name === '' || state.files.some(function (file) { return file.name === name; }); n++) {
        name = 'new' + n + '.obj';
      }
    }
    if (/[\/\\]/.test(name) || name === '.' || name === '..') {
      problem.textContent = 'A file name holds no / or \\.';
      problem.hidden = false;
      return;
    }
    if (state.files.some(function (file) { return file.name === name; })) {
      problem.textContent = 'The list has a file named ' + shownFileName(name) + ' already.';
      problem.hidden = false;
      return;
    }
    problem.hidden = true;
    input.value = '';
    var file = { name: name, bytes: new Uint8Array(0), id: ++state.fileIds, role: 'object' };
    state.files.push(file);
    renderFileList();
    setStatus('Added ' + shownFileName(name) + ', empty: type or paste its records in the editor.');
    openEditor(file, 1, 1);
  }

  function wireEditor() {
    var area = $('editor-text');
    area.addEventListener('input', onEditorInput);
    area.addEventListener('scroll', scheduleEditorDraw);
    ['keyup', 'mouseup', 'focus', 'select', 'selectionchange'].forEach(function (kind) {
      area.addEventListener(kind, showEditorPosition);
    });
    area.addEventListener('blur', flushEditor);
    if ('ResizeObserver' in window) {
      new ResizeObserver(scheduleEditorDraw).observe(area);
    }
    $('editor-download').addEventListener('click', function () {
      if (state.editor) {
        flushEditor();
        download(state.editor.file.bytes, state.editor.file.name);
      }
    });
    $('editor-close').addEventListener('click', closeEditor);
    $('editor-prev').addEventListener('click', function () {
      turnEditorPage(-1);
    });
    $('editor-next').addEventListener('click', function () {
      turnEditorPage(1);
    });
    $('editor-marks').addEventListener('click', function (event) {
      var button = event.target.closest('button.editor-mark');
      if (button && state.editor) {
        openEditor(state.editor.file, Number(button.dataset.line), Number(button.dataset.column));
      }
    });
    $('diagnostics').addEventListener('click', function (event) {
      var button = event.target.closest('button.location');
      var place = button && button.zendrelPlace;
      if (place && state.files.indexOf(place.file) >= 0) {
        openEditor(place.file, place.line, place.column);
      }
    });
    $('new-file').addEventListener('click', newFile);
    $('new-file-name').addEventListener('keydown', function (event) {
      if (event.key === 'Enter') {
        newFile();
      }
    });
  }

  // ---------------------------------------------------------------- share links and the last session

  // A session is every input (name, kind, bytes) and option, packed as one block of bytes: its
  // length-prefixed head, a JSON text of the names, kinds, sizes and options, then each file's
  // bytes in list order. A share link holds it compressed (CompressionStream: deflate-raw where
  // the browser has it, else gzip) and in base64url in the URL's fragment, which no browser sends
  // to a server: #session=FORMAT.DATA, FORMAT d (deflate-raw), g (gzip) or n (none). The last
  // session is kept the same way in localStorage, or in IndexedDB when it is too big for that.

  var SHARE_LINK_LIMIT = 32 * 1024; // characters: a longer link is said to be too big, not made
  var SESSION_LIMIT = 256 * 1024 * 1024; // bytes a session may unpack to
  var SESSION_KEY = 'zendrel.session';
  var SESSION_SAVE_MS = 800; // after the last change
  var SESSION_LOCAL_UP_TO = 512 * 1024; // compressed bytes kept in localStorage, more in IndexedDB
  var OPTION_BOXES = ['relocations', 'no-warnings', 'emit-object', 'emit-relocatable', 'emit-json',
    'auto-link'];

  function sessionBytes() {
    var head = new TextEncoder().encode(JSON.stringify({
      version: 1,
      files: state.files.map(function (file) {
        return { name: file.name, role: file.role, size: file.bytes.length };
      }),
      address: $('address').value,
      options: OPTION_BOXES.filter(function (id) { return $(id).checked; })
    }));
    var total = 4 + head.length + state.files.reduce(function (sum, file) {
      return sum + file.bytes.length;
    }, 0);
    var bytes = new Uint8Array(total);
    new DataView(bytes.buffer).setUint32(0, head.length, true);
    bytes.set(head, 4);
    var at = 4 + head.length;
    state.files.forEach(function (file) {
      bytes.set(file.bytes, at);
      at += file.bytes.length;
    });
    return bytes;
  }

  // The session a block of bytes holds, checked through: {files, address, options}; throws when
  // it is not one.
  function readSession(bytes) {
    var bad = function (why) {
      throw new Error('it holds no session of this page (' + why + ')');
    };
    if (bytes.length < 4) {
      bad('too short');
    }
    var headLength = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(0, true);
    if (headLength > bytes.length - 4) {
      bad('cut short');
    }
    var head;
    try {
      head = JSON.parse(utf8.decode(bytes.subarray(4, 4 + headLength)));
    } catch (notJson) {
      bad('its head is no JSON');
    }
    if (!head || head.version !== 1 || !Array.isArray(head.files) ||
        typeof head.address !== 'string' || head.address.length > 100 ||
        !Array.isArray(head.options)) {
      bad('its head is not the one this page writes');
    }
    var at = 4 + headLength;
    var files = head.files.map(function (file) {
      if (!file || typeof file.name !== 'string' || file.name === '' || file.name.length > 4096 ||
          !ROLES.some(function (role) { return role.value === file.role; }) ||
          !Number.isInteger(file.size) || file.size < 0 || file.size > bytes.length - at) {
        bad('a file of it is not as this page writes one');
      }
      var read = { name: file.name, role: file.role, bytes: bytes.slice(at, at + file.size) };
      at += file.size;
      return read;
    });
    if (at !== bytes.length) {
      bad('bytes left over');
    }
    return {
      files: files,
      address: head.address,
      options: OPTION_BOXES.filter(function (id) { return head.options.indexOf(id) >= 0; })
    };
  }

  function compressionFormat() {
    try {
      new CompressionStream('deflate-raw'); // eslint-disable-line no-new
      return { name: 'deflate-raw', code: 'd' };
    } catch (noDeflateRaw) {
      return typeof CompressionStream === 'function' ? { name: 'gzip', code: 'g' } : null;
    }
  }

  var FORMATS = { d: 'deflate-raw', g: 'gzip' };

  // A session's bytes compressed: {code (d, g or n), bytes}.
  function packSessionBytes(bytes) {
    var format = compressionFormat();
    if (!format) {
      return Promise.resolve({ code: 'n', bytes: bytes });
    }
    var stream = chunkedStream(bytes).pipeThrough(new CompressionStream(format.name));
    return new Response(stream).arrayBuffer().then(function (packed) {
      return { code: format.code, bytes: new Uint8Array(packed) };
    });
  }

  // The bytes as a stream of 128 KB pieces, each in a task of its own: compressed whole, a big
  // session would hold the page for a third of a second.
  function chunkedStream(bytes) {
    var at = 0;
    return new ReadableStream({
      pull: function (controller) {
        return new Promise(function (resolve) {
          setTimeout(resolve, 0);
        }).then(function () {
          if (at >= bytes.length) {
            controller.close();
            return;
          }
          controller.enqueue(bytes.slice(at, at + 131072));
          at += 131072;
        });
      }
    });
  }

  // ... as the text FORMAT.DATA of a link.
  function packSession(bytes) {
    return packSessionBytes(bytes).then(function (packed) {
      return packed.code + '.' + base64url(packed.bytes);
    });
  }

  // The session FORMAT.DATA holds, unpacked (to at most SESSION_LIMIT bytes) and read.
  function unpackSession(text) {
    return new Promise(function (resolve) {
      var match = /^([dgn])\.([A-Za-z0-9_-]*)$/.exec(text);
      if (!match) {
        throw new Error('it is not of the form this page writes');
      }
      resolve(unpackSessionBytes(match[1], fromBase64url(match[2])));
    });
  }

  // The session of `bytes` compressed as `code` says, unpacked and read.
  function unpackSessionBytes(code, bytes) {
    return new Promise(function (resolve) {
      if (code === 'n') {
        resolve(bytes);
        return;
      }
      if (!FORMATS[code] || !(bytes instanceof Uint8Array)) {
        throw new Error('it is not of the form this page writes');
      }
      if (typeof DecompressionStream !== 'function') {
        throw new Error('this browser cannot unpack it (no DecompressionStream)');
      }
      var reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream(FORMATS[code]))
        .getReader();
      var parts = [];
      var total = 0;
      var pump = function () {
        return reader.read().then(function (step) {
          if (step.done) {
            var whole = new Uint8Array(total);
            var at = 0;
            parts.forEach(function (part) {
              whole.set(part, at);
              at += part.length;
            });
            return whole;
          }
          total += step.value.length;
          if (total > SESSION_LIMIT) {
            reader.cancel();
            throw new Error('it unpacks to more than ' + SESSION_LIMIT + ' bytes');
          }
          parts.push(step.value);
          return pump();
        });
      };
      resolve(pump().catch(function (error) {
        throw error && /unpacks/.test(error.message) ? error : new Error('its data is damaged');
      }));
    }).then(readSession);
  }

  function base64url(bytes) {
    var text = '';
    for (var at = 0; at < bytes.length; at += 8192) {
      text += btoa(String.fromCharCode.apply(null, bytes.subarray(at, at + 8192)));
    }
    // btoa of each 8192-byte chunk (a multiple of 3) has no padding but at the very end.
    return text.replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    var binary;
    try {
      binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    } catch (notBase64) {
      throw new Error('it is not base64url');
    }
    return textBytes(binary);
  }

  // Puts a session in place of what the page holds: its files, address and options; then links
  // it once the core is ready.
  function applySession(session, said) {
    closeEditor();
    cancelAutoLink();
    state.files = session.files.map(function (file) {
      return { name: file.name, bytes: file.bytes, id: ++state.fileIds, role: file.role };
    });
    $('address').value = session.address;
    OPTION_BOXES.forEach(function (id) {
      $(id).checked = session.options.indexOf(id) >= 0;
    });
    renderFileList();
    state.keepStatus = true;
    setStatus(said);
    if (state.files.length > 0) {
      whenCoreReady(function () {
        if (cannotLinkReason() === '') {
          link();
        } else {
          setStatus(said + ' ' + cannotLinkReason(), true);
        }
      });
    }
  }

  function whenCoreReady(then) {
    if (state.core) {
      then();
    } else {
      state.onCoreReady = then;
    }
  }

  function sessionSummary(count, names) {
    return count + (count === 1 ? ' file' : ' files') + (names.length ? ': ' +
      names.map(shownName).join(', ') + (count > names.length ? ', ...' : '') : '');
  }

  // Share: the link of this session, in the address bar and in a box with its size and a Copy
  // button; a link too long for an address bar is said to be so instead.
  function share() {
    flushEditor();
    var status = $('share-size');
    if (state.files.length === 0) {
      status.textContent = 'Choose or make a file first: a link of no files shares nothing.';
      $('share-box').hidden = true;
      return Promise.resolve();
    }
    return packSession(sessionBytes()).then(function (packed) {
      var base = location.href.replace(/#.*$/, '');
      var url = base + '#session=' + packed;
      var size = (url.length / 1024).toFixed(1) + ' KB';
      if (url.length > SHARE_LINK_LIMIT) {
        $('share-box').hidden = true;
        status.textContent = 'Too big to share as a link: it would be ' + size + ', over the ' +
          SHARE_LINK_LIMIT / 1024 + ' KB an address bar takes. Download the files instead.';
        $('share').dataset.size = String(url.length);
        return;
      }
      history.replaceState(null, '', '#session=' + packed);
      state.sharedHash = location.hash;
      state.sharedSignature = sharedState();
      $('share-link').value = url;
      $('share-box').hidden = false;
      $('share').dataset.size = String(url.length);
      status.textContent = 'The link holds every file and option (' + size + ', ' +
        url.length + ' characters); it is in the address bar too. Nothing is sent anywhere.';
    }, function (error) {
      status.textContent = 'The link could not be made: ' + (error && error.message || error);
    });
  }

  function copyShareLink() {
    var box = $('share-link');
    var done = function () {
      $('share-copied').textContent = 'Copied.';
    };
    var fallback = function () {
      box.select();
      var copied = false;
      try {
        copied = document.execCommand('copy');
      } catch (cannot) {
        copied = false;
      }
      if (copied) {
        done();
      } else {
        $('share-copied').textContent = 'The browser would not copy it: it is selected, copy it ' +
          'from the box.';
      }
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(box.value).then(done, fallback);
    } else {
      fallback();
    }
  }

  // The page opened with a share link (or given one later): its session replaces what is there.
  function openSharedLink() {
    var match = /^#session=(.*)$/.exec(location.hash);
    if (!match || location.hash === state.sharedHash) {
      return false;
    }
    state.sharedHash = location.hash;
    state.sharedSignature = null;
    unpackSession(match[1]).then(function (session) {
      applySession(session, 'Opened the shared link: ' +
        sessionSummary(session.files.length, session.files.slice(0, 3).map(function (file) {
          return file.name;
        })) + '.');
      state.sharedSignature = sharedState();
    }, function (error) {
      state.keepStatus = true;
      setStatus('This page\'s link could not be opened: ' + (error && error.message || error) +
        '.', true);
    });
    return true;
  }

  // ... the last session

  function scheduleSessionSave() {
    if (state.sessionTimer) {
      clearTimeout(state.sessionTimer);
    }
    if (state.files.length === 0) {
      return; // an empty page keeps the last session for the next visit
    }
    state.sessionTimer = setTimeout(saveSession, SESSION_SAVE_MS);
  }

  function saveSession() {
    state.sessionTimer = null;
    if (state.files.length === 0) {
      return Promise.resolve();
    }
    var about = { saved: Date.now(), files: state.files.length,
      names: state.files.slice(0, 3).map(function (file) { return file.name; }) };
    var saving = ++state.sessionSaves;
    return packSessionBytes(sessionBytes()).then(function (packed) {
      if (saving !== state.sessionSaves) {
        return; // a later save is on its way
      }
      storeSession(about, packed);
    }).catch(function () { /* nothing kept: the next visit offers the one before */ });
  }

  // Kept in localStorage as text; a session too big for it ({code, bytes} compressed over
  // SESSION_LOCAL_UP_TO bytes, whose text would take long to write there, or one it refuses)
  // goes to IndexedDB as bytes, with a note in its place.
  function storeSession(about, packed) {
    var storage = localStore();
    if (!storage) {
      return;
    }
    if (packed.bytes.length <= SESSION_LOCAL_UP_TO) {
      try {
        about.data = packed.code + '.' + base64url(packed.bytes);
        storage.setItem(SESSION_KEY, JSON.stringify(about));
        return;
      } catch (tooBig) {
        delete about.data;
      }
    }
    idbPut(packed).then(function () {
      about.where = 'indexeddb';
      storage.setItem(SESSION_KEY, JSON.stringify(about));
    }).catch(function () {
      try {
        storage.removeItem(SESSION_KEY);
      } catch (ignored) { /* nothing to keep it in */ }
    });
  }

  // Before the page goes: a change not yet kept is kept unpacked, at once.
  function saveSessionNow() {
    if (state.sessionTimer && state.files.length > 0) {
      clearTimeout(state.sessionTimer);
      state.sessionTimer = null;
      storeSession({ saved: Date.now(), files: state.files.length,
        names: state.files.slice(0, 3).map(function (file) { return file.name; }) },
      { code: 'n', bytes: sessionBytes() });
    }
  }

  function localStore() {
    try {
      return window.localStorage || null;
    } catch (refused) {
      return null; // storage turned off for the page
    }
  }

  function idbOpen() {
    return new Promise(function (resolve, reject) {
      var request = indexedDB.open('zendrel', 1);
      request.onupgradeneeded = function () {
        request.result.createObjectStore('sessions');
      };
      request.onsuccess = function () {
        resolve(request.result);
      };
      request.onerror = function () {
        reject(request.error);
      };
    });
  }

  function idbPut(packed) {
    return idbOpen().then(function (db) {
      return new Promise(function (resolve, reject) {
        var step = db.transaction('sessions', 'readwrite');
        step.objectStore('sessions').put(packed, 'last');
        step.oncomplete = function () {
          db.close();
          resolve();
        };
        step.onerror = step.onabort = function () {
          db.close();
          reject(step.error);
        };
      });
    });
  }

  function idbGet() {
    return idbOpen().then(function (db) {
      return new Promise(function (resolve, reject) {
        var request = db.transaction('sessions').objectStore('sessions').get('last');
        request.onsuccess = function () {
          db.close();
          resolve(request.result);
        };
        request.onerror = function () {
          db.close();
          reject(request.error);
        };
      });
    });
  }

  // On a visit with no share link: the last session, if one was kept, is offered.
  function offerLastSession() {
    var storage = localStore();
    var kept = null;
    try {
      kept = storage && JSON.parse(storage.getItem(SESSION_KEY) || 'null');
    } catch (damaged) {
      kept = null;
    }
    if (!kept || typeof kept !== 'object' || !Number.isInteger(kept.files) ||
        !Array.isArray(kept.names) || (typeof kept.data !== 'string' && kept.where !== 'indexeddb')) {
      return;
    }
    var when = new Date(kept.saved);
    $('session-about').textContent = sessionSummary(kept.files, kept.names.filter(function (name) {
      return typeof name === 'string';
    }).slice(0, 3)) + (isNaN(when.getTime()) ? '' : '; kept ' + when.toLocaleString());
    $('session-offer').hidden = false;
    state.offeredSession = function () {
      return typeof kept.data === 'string' ? unpackSession(kept.data) :
        idbGet().then(function (packed) {
          if (!packed || typeof packed.code !== 'string') {
            throw new Error('the browser no longer holds it');
          }
          return unpackSessionBytes(packed.code, packed.bytes);
        });
    };
  }

  function restoreLastSession() {
    var offered = state.offeredSession;
    if (!offered) {
      return;
    }
    $('session-offer').hidden = true;
    offered().then(function (session) {
      applySession(session, 'Restored the last session: ' +
        sessionSummary(session.files.length, session.files.slice(0, 3).map(function (file) {
          return file.name;
        })) + '.');
    }, function (error) {
      setStatus('The last session could not be restored: ' + (error && error.message || error) +
        '.', true);
    });
  }

  function forgetLastSession() {
    $('session-offer').hidden = true;
    state.offeredSession = null;
    var storage = localStore();
    try {
      if (storage) {
        storage.removeItem(SESSION_KEY);
      }
    } catch (ignored) { /* nothing kept */ }
    if (typeof indexedDB !== 'undefined') {
      idbPut(null).catch(function () { /* nothing kept there */ });
    }
    setStatus('The last session is forgotten: this browser keeps none until you choose files.');
  }

  // What a share link holds, to tell when it no longer matches the page.
  function sharedState() {
    return $('command').textContent + '\n' + filesSignature() + ($('auto-link').checked ? ' auto' : '');
  }

  // What follows every change of the files, their kinds or the options.
  function afterChange() {
    if (state.editor && state.files.indexOf(state.editor.file) < 0) {
      closeEditor();
    } else if (state.editor) {
      markEditedFile();
      drawEditor();
    }
    // A link made or opened before the change would share the old state: it leaves the
    // address bar (a reload would bring that state back) and the box.
    if (state.sharedSignature !== null && state.sharedSignature !== sharedState()) {
      state.sharedSignature = null;
      if (location.hash === state.sharedHash) {
        history.replaceState(null, '', location.href.replace(/#.*$/, ''));
      }
      state.sharedHash = null;
      if (!$('share-box').hidden) {
        $('share-box').hidden = true;
        $('share-link').value = '';
        $('share-size').textContent = 'Changed since the link was made: Share again for a new one.';
      }
    }
    if (state.files.length > 0 && !$('session-offer').hidden) {
      // A session begun here replaces the one kept, a moment later: the offer goes.
      $('session-offer').hidden = true;
      state.offeredSession = null;
    }
    scheduleSessionSave();
  }

  function wireSharing() {
    $('share').addEventListener('click', share);
    $('share-copy').addEventListener('click', copyShareLink);
    $('restore-session').addEventListener('click', restoreLastSession);
    $('forget-session').addEventListener('click', forgetLastSession);
    window.addEventListener('hashchange', openSharedLink);
    window.addEventListener('pagehide', saveSessionNow);
    if (!openSharedLink()) {
      offerLastSession();
    }
  }

  // ---------------------------------------------------------------- wiring

  function onGoTo(event) {
    if (state.mapDragged) {
      return;
    }
    var target = event.target.closest && event.target.closest('[data-goto]');
    if (target) {
      event.preventDefault();
      goToAddress(parseInt(target.getAttribute('data-goto'), 16));
      // From the load map the keyboard goes on in the dump, at that byte.
      if (target.closest('#load-map') && state.dump) {
        $('dump').focus({ preventScroll: true });
      }
    }
  }

  function start() {
    $('files').addEventListener('change', function (event) {
      var input = event.target;
      addFiles(input.files).then(function () {
        input.value = ''; // so that choosing the same file again adds it again
      });
    });
    $('file-list').addEventListener('click', function (event) {
      var button = event.target.closest('button');
      if (!button) {
        return;
      }
      var index = Number(button.dataset.index);
      if (button.classList.contains('move-up')) {
        moveFile(index, -1);
      } else if (button.classList.contains('move-down')) {
        moveFile(index, 1);
      } else if (button.classList.contains('remove')) {
        removeFile(index);
      } else if (button.classList.contains('edit')) {
        openEditor(state.files[index], 1, 1);
      }
    });

    // Dragging a file within the list moves it: dropped on the upper half of another file it goes
    // before that one, on the lower half after it.
    var list = $('file-list');
    var dragged = null;
    function dropPlace(event) {
      var item = event.target.closest && event.target.closest('#file-list li');
      if (!item) {
        return null;
      }
      var box = item.getBoundingClientRect();
      return { item: item, after: event.clientY > box.top + box.height / 2 };
    }
    function clearDropMarks() {
      list.querySelectorAll('.drop-before, .drop-after, .dragged').forEach(function (item) {
        item.classList.remove('drop-before', 'drop-after', 'dragged');
      });
    }
    list.addEventListener('dragstart', function (event) {
      var item = event.target.closest('li');
      dragged = Number(item.dataset.index);
      event.dataTransfer.effectAllowed = 'move';
      event.dataTransfer.setData('text/plain', item.dataset.name);
      item.classList.add('dragged');
    });
    list.addEventListener('dragover', function (event) {
      var place = dragged === null ? null : dropPlace(event);
      if (!place) {
        return;
      }
      event.preventDefault();
      event.dataTransfer.dropEffect = 'move';
      list.querySelectorAll('.drop-before, .drop-after').forEach(function (item) {
        item.classList.remove('drop-before', 'drop-after');
      });
      place.item.classList.add(place.after ? 'drop-after' : 'drop-before');
    });
    list.addEventListener('drop', function (event) {
      var place = dragged === null ? null : dropPlace(event);
      if (!place) {
        return;
      }
      event.preventDefault();
      event.stopPropagation();
      var target = Number(place.item.dataset.index) + (place.after ? 1 : 0);
      var moved = state.files.splice(dragged, 1)[0];
      state.files.splice(target > dragged ? target - 1 : target, 0, moved);
      dragged = null;
      renderFileList();
    });
    list.addEventListener('dragend', function () {
      dragged = null;
      clearDropMarks();
    });

    // Files dropped anywhere on the page are added, in the order the browser gives them.
    function carriesFiles(event) {
      return event.dataTransfer && Array.prototype.indexOf.call(event.dataTransfer.types, 'Files') >= 0;
    }
    document.addEventListener('dragover', function (event) {
      if (carriesFiles(event)) {
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
        document.body.classList.add('dragging');
      }
    });
    document.addEventListener('dragleave', function (event) {
      if (!event.relatedTarget) {
        document.body.classList.remove('dragging');
      }
    });
    document.addEventListener('drop', function (event) {
      document.body.classList.remove('dragging');
      if (carriesFiles(event)) {
        event.preventDefault();
        addFiles(event.dataTransfer.files);
      }
    });

    $('file-list').addEventListener('change', function (event) {
      var role = event.target.closest('select.role');
      if (role) {
        state.files[Number(role.dataset.index)].role = role.value;
        role.closest('li').dataset.role = role.value;
        updateCommand();
      }
    });
    ['address', 'relocations', 'no-warnings'].concat(OUTPUTS.map(function (output) {
      return output.box;
    })).forEach(function (id) {
      $(id).addEventListener('input', updateCommand);
      $(id).addEventListener('change', updateCommand);
    });
    $('address').addEventListener('keydown', function (event) {
      if (event.key === 'Enter' && !$('link').disabled) {
        link(true);
      }
    });
    $('link').addEventListener('click', function () {
      link(true);
    });
    $('cancel').addEventListener('click', cancelLink);
    $('remove-all').addEventListener('click', removeAllFiles);
    $('copy-command').addEventListener('click', copyCommand);
    wireHelp();
    $('try-example').addEventListener('click', tryExample);
    $('search').addEventListener('input', function () {
      if (state.result && state.result.report !== null) {
        renderLoadMap(state.result);
        if (state.selected !== null) {
          select(state.selected);
        }
      }
    });
    document.querySelector('#diagnostics-part details').addEventListener('toggle', reachScrollers);
    $('auto-link').addEventListener('change', updateCommand);
    $('save').addEventListener('click', saveReport);
    OUTPUTS.forEach(function (output) {
      $(output.save).addEventListener('click', saveOutput);
    });

    $('load-map').addEventListener('click', onGoTo);
    $('memory-map-frame').addEventListener('click', onGoTo);
    wireMemoryMap();
    function goToTyped() {
      var typed = $('dump-goto').value;
      if (!state.dump) {
        gotoMessage('There is no dump to go to: link a program first.');
      } else if (!isHexAddress(typed)) {
        gotoMessage(typed.trim() === '' ? 'Give an address in hex, as 1000.' : '\u201c' +
          typed.trim() + '\u201d is not a hex address: give hex digits only, as 1000.');
      } else {
        goToAddress(parseHexPrefix(typed));
      }
    }
    $('dump-goto-button').addEventListener('click', goToTyped);
    $('dump-goto').addEventListener('keydown', function (event) {
      if (event.key === 'Enter') {
        goToTyped();
      }
    });

    var consolePending = false;
    $('console').addEventListener('scroll', function () {
      if (!consolePending) {
        consolePending = true;
        requestAnimationFrame(function () {
          consolePending = false;
          drawConsoleWindow();
        });
      }
    });

    var dump = $('dump');
    dump.addEventListener('contentvisibilityautostatechange', function (event) {
      if (!event.skipped) {
        markDumpScrolling();
      }
    });
    var pending = false;
    dump.addEventListener('scroll', function () {
      if (!pending) {
        pending = true;
        requestAnimationFrame(function () {
          pending = false;
          drawDumpWindow();
        });
      }
    });
    // Pointing at a byte describes it; the bytes of the fields it belongs to light up together.
    // A click puts the cursor there.
    function onCell(event) {
      var cell = event.target.closest && event.target.closest('#dump .cell[data-address]');
      if (!cell) {
        return;
      }
      describeCell(parseInt(cell.dataset.address, 16));
      lightFields(cell);
    }
    dump.addEventListener('mouseover', onCell);
    dump.addEventListener('click', function (event) {
      var cell = event.target.closest && event.target.closest('#dump .cell[data-address]');
      if (cell) {
        moveCursor(parseInt(cell.dataset.address, 16));
      }
    });
    dump.addEventListener('keydown', onDumpKey);
    dump.addEventListener('focus', function () {
      if (state.dump) {
        moveCursor(state.dump.cursor);
      }
    });
    window.addEventListener('resize', function () {
      if (state.result && state.result.report !== null) {
        renderMemoryMap(state.result);
        drawDumpWindow(true);
      }
      reachScrollers();
    });

    renderFileList();
    wireEditor();
    wireSharing();

    if (typeof createZendrelCore !== 'function') {
      document.body.dataset.core = 'missing';
      state.coreProblem = 'The loader (zendrel-core.js) is missing beside this page: build the ' +
        'page with scripts/web.sh and open the index.html it assembles.';
      setStatus(state.coreProblem, true);
      return;
    }
    startCore().then(function (core) {
      state.core = core;
      document.body.dataset.core = 'ready';
      document.body.dataset.coreIn = core.inWorker ? 'worker' : 'page';
      updateCommand();
      if (!state.keepStatus) {
        setStatus('Ready: choose the object files, then Link.');
      }
      if (state.onCoreReady) {
        var then = state.onCoreReady;
        state.onCoreReady = null;
        then();
      }
    }, function (error) {
      document.body.dataset.core = 'failed';
      state.coreProblem = 'The loader could not start: ' + (error && error.message || error);
      setStatus(state.coreProblem, true);
    });
  }

  // The core in a worker; on the page itself when a worker cannot be had.
  function startCore() {
    var inWorker;
    try {
      inWorker = workerCore(workerSource());
    } catch (noWorker) {
      inWorker = null;
    }
    var onPage = function () {
      return createZendrelCore().then(function (core) {
        var runner = pageCore(core);
        runner.inWorker = false;
        return runner;
      });
    };
    if (!inWorker) {
      return onPage();
    }
    return inWorker.ready().then(function () {
      inWorker.inWorker = true;
      return inWorker;
    }, onPage);
  }

  start();
}());
