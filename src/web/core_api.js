// The core's interface for the browser page and for node: run(args, files, keyboard) runs one
// zendrel command line on a disk in memory that holds `files` and returns the result as an
// object: the members of the head of src/web/page_result.hpp, with
//   report       the report's bytes (a Uint8Array), null when the run wrote none
//   symbols      {count, names, nameAt, section, address}: the load map's symbols as typed arrays
//   relocations  {count, address, halfBytes, section, line}: the records applied (their texts
//                from recordTexts())
//   dump         {first, rows, values, kinds}: the dump's cells
// (each as the PageResult tables of those names). Added to the generated module, where Module,
// HEAPU8, _malloc and _free are in scope, after core_functions.js: the object `core`, made by the
// build from src/web/core_functions.hpp, through which this calls the core's C functions.

// A copy of the table `name` of the last run's PageResult, as an array of `Type`.
function table(name, Type) {
  const encoded = new TextEncoder().encode(name);
  const nameAt = _malloc(Math.max(encoded.length, 1));
  const sizeAt = _malloc(4);
  HEAPU8.set(encoded, nameAt);
  const at = core.zendrel_table(nameAt, encoded.length, sizeAt);
  const bytes = HEAPU8.slice(at, at + HEAPU32[sizeAt >> 2]);
  _free(nameAt);
  _free(sizeAt);
  return new Type(bytes.buffer, 0, bytes.length / Type.BYTES_PER_ELEMENT);
}

/**
 * @param {string[]} args the command line without the program's name
 * @param {{name: string, bytes: Uint8Array}[]} files the disk the run sees
 * @param {string|Uint8Array} [keyboard] what is typed at the start-address prompt
 */
Module['run'] = function (args, files, keyboard) {
  const encoder = new TextEncoder();
  // Copies bytes into the module's memory; the caller frees the block.
  const copyIn = (bytes) => {
    const at = _malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, at);
    return at;
  };
  core.zendrel_clear_files();
  for (const file of files) {
    const name = encoder.encode(file.name);
    const nameAt = copyIn(name);
    const bytesAt = copyIn(file.bytes);
    core.zendrel_put_file(nameAt, name.length, bytesAt, file.bytes.length);
    _free(nameAt);
    _free(bytesAt);
  }
  const argumentBytes = encoder.encode(args.map((argument) => argument + '\0').join(''));
  const typed = keyboard instanceof Uint8Array ? keyboard : encoder.encode(keyboard || '');
  const argumentsAt = copyIn(argumentBytes);
  const typedAt = copyIn(typed);
  const resultAt = core.zendrel_run(argumentsAt, argumentBytes.length, typedAt, typed.length);
  _free(argumentsAt);
  _free(typedAt);
  // The head is ASCII throughout (each byte of the run's text above 0x7E is written \u00XX), so
  // any ASCII-compatible reading gives it exactly; 'latin1' would not do: browsers read it as
  // windows-1252. Its end is found by the typed array's own search.
  const end = HEAPU8.indexOf(0, resultAt);
  const result = JSON.parse(new TextDecoder().decode(HEAPU8.subarray(resultAt, end)));
  // Each member of `members` ({member: [table, Type]}) as that table.
  const tables = (members) => Object.fromEntries(Object.entries(members).map(
    ([member, [name, Type]]) => [member, table(name, Type)]));
  result.symbols = tables({ names: ['symbolNames', Uint8Array], nameAt: ['symbolNameAt', Uint32Array],
    section: ['symbolSection', Uint32Array], address: ['symbolAddress', Int32Array] });
  result.symbols.count = result.symbols.section.length;
  result.relocations = tables({ address: ['recordAddress', Uint32Array],
    halfBytes: ['recordHalfBytes', Uint8Array], section: ['recordSection', Uint32Array],
    line: ['recordLine', Uint32Array] });
  result.relocations.count = result.relocations.address.length;
  result.dump = tables({ values: ['dumpBytes', Uint8Array], kinds: ['dumpKinds', Uint8Array] });
  result.dump.first = result.dumpFirst;
  result.dump.rows = result.dumpRows;
  result.report = result.report ? Module['file'](result.reportFile) : null;
  return result;
};

// The last run's records as the relocation listing shows them: {text, textAt}, record i's line
// being the bytes of `text` from textAt[i] to textAt[i + 1]. Made only when asked for: a large
// program's lines take a tenth of its run.
Module['recordTexts'] = function () {
  core.zendrel_record_texts();
  return { text: table('recordText', Uint8Array), textAt: table('recordTextAt', Uint32Array) };
};

// A string of the result (each character one byte) as the bytes it stands for.
Module['bytes'] = function (text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) {
    bytes[i] = text.charCodeAt(i);
  }
  return bytes;
};

// The bytes of the file `name` on the core's disk as the last run left it (an input, or a file
// the run wrote: the report, --emit-object, --emit-relocatable, --json), a copy; null when the
// disk holds no such file.
Module['file'] = function (name) {
  const encoded = new TextEncoder().encode(name);
  const nameAt = _malloc(Math.max(encoded.length, 1));
  HEAPU8.set(encoded, nameAt);
  const sizeAt = _malloc(4);
  const at = core.zendrel_file(nameAt, encoded.length, sizeAt);
  const size = HEAPU32[sizeAt >> 2];
  _free(nameAt);
  _free(sizeAt);
  return at === 0 ? null : HEAPU8.slice(at, at + size);
};

// The run view's machine session (src/web/machine_session.hpp) on the memory the last run
// linked: sessionStart(maximumSteps) says whether it could start (the last run succeeded);
// sessionStep(count, stopAt) executes up to `count` instructions (0: none), stopping before a
// breakpoint or the address `stopAt` (-1: none), and returns the state as an object (see
// MachineSession::stateJson); sessionOutput(device) is a copy of what an output device holds.
Module['sessionStart'] = function (maximumSteps) {
  return core.zendrel_session_start(maximumSteps) === 1;
};

Module['sessionReset'] = function () {
  core.zendrel_session_reset();
};

// `kind`: 'input' with its `bytes` (a Uint8Array), 'output', or 'none'.
Module['sessionDevice'] = function (device, kind, bytes) {
  const given = bytes || new Uint8Array(0);
  const at = _malloc(Math.max(given.length, 1));
  HEAPU8.set(given, at);
  core.zendrel_session_device(device, kind === 'input' ? 1 : kind === 'output' ? 2 : 0, at,
    given.length);
  _free(at);
};

Module['sessionBreakpoint'] = function (address, set) {
  core.zendrel_session_breakpoint(address, set ? 1 : 0);
};

Module['sessionStep'] = function (count, stopAt) {
  const at = core.zendrel_session_step(count, stopAt === undefined || stopAt === null ? -1 : stopAt);
  const end = HEAPU8.indexOf(0, at);
  return JSON.parse(new TextDecoder().decode(HEAPU8.subarray(at, end)));
};

Module['sessionOutput'] = function (device) {
  const sizeAt = _malloc(4);
  const at = core.zendrel_session_output(device, sizeAt);
  const size = HEAPU32[sizeAt >> 2];
  _free(sizeAt);
  return at === 0 ? new Uint8Array(0) : HEAPU8.slice(at, at + size);
};
