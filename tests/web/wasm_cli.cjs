// Runs the WebAssembly core as the zendrel command would run, for the end-to-end cases:
//
//   node wasm_cli.cjs path/to/zendrel-core.js ARGUMENTS...
//
// The core runs on a disk in memory, as it does in the page: every file under the current folder
// is put on it first (but hidden ones, such as the case runner's own .stdout and .stderr),
// standard input is what is typed at the prompt, and the report, when the run writes one, is
// then written to the current folder under its name, and so is each other output the arguments
// name (--emit-object, --emit-relocatable, --json, --trace, --output-device) that the run left on the disk. The console output, the diagnostics and
// the exit status are the run's. Cases that need what only a real system has (directories read
// as files, devices, signals, other users) are marked native_only or unix_only and skipped.
'use strict';
const fs = require('fs');
const path = require('path');

function filesUnder(folder, prefix, found) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    if (entry.name.startsWith('.')) {
      continue;
    }
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      filesUnder(full, prefix + entry.name + '/', found);
    } else if (entry.isFile()) {
      found.push({ name: prefix + entry.name, bytes: fs.readFileSync(full) });
    }
  }
  return found;
}

const [corePath, ...args] = process.argv.slice(2);
require(path.resolve(corePath))().then((core) => {
  const result = core.run(args, filesUnder('.', '', []), fs.readFileSync(0));
  if (result.report !== null) {
    fs.writeFileSync(result.reportFile, result.report);
  }
  const outputOptions = ['--emit-object', '--emit-relocatable', '--json', '--trace'];
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--') {
      break;
    }
    if (outputOptions.includes(args[i]) && i + 1 < args.length) {
      const bytes = core.file(args[i + 1]);
      if (bytes !== null && args[i + 1] !== result.reportFile) {
        fs.writeFileSync(args[i + 1], bytes);
      }
      ++i;
    } else if (args[i] === '--output-device' && i + 1 < args.length) {
      // XX=FILE: the device's file, unless it is standard output ("-").
      const name = args[i + 1].slice(3);
      const bytes = name !== '-' && name !== '' ? core.file(name) : null;
      if (bytes !== null) {
        fs.writeFileSync(name, bytes);
      }
      ++i;
    }
  }
  fs.writeSync(1, core.bytes(result.console));
  fs.writeSync(2, core.bytes(result.errors));
  process.exitCode = result.status;
});
