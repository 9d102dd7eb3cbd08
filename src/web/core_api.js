// The core's interface for the browser page and for node: run(args, files, keyboard) runs one
// zendrel command line on a disk in memory that holds `files` and returns the result as an
// object (see src/driver/result_json.hpp for its members). Added to the generated module, where Module,
// HEAPU8 and the exported functions are in scope.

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
  _zendrel_clear_files();
  for (const file of files) {
    const name = encoder.encode(file.name);
    const nameAt = copyIn(name);
    const bytesAt = copyIn(file.bytes);
    _zendrel_put_file(nameAt, name.length, bytesAt, file.bytes.length);
    _free(nameAt);
    _free(bytesAt);
  }
  const argumentBytes = encoder.encode(args.map((argument) => argument + '\0').join(''));
  const typed = keyboard instanceof Uint8Array ? keyboard : encoder.encode(keyboard || '');
  const argumentsAt = copyIn(argumentBytes);
  const typedAt = copyIn(typed);
  const resultAt = _zendrel_run(argumentsAt, argumentBytes.length, typedAt, typed.length);
  _free(argumentsAt);
  _free(typedAt);
  // The JSON is ASCII throughout (each byte of the run's text above 0x7E is written \u00XX), so
  // any ASCII-compatible reading gives it exactly; 'latin1' would not do: browsers read it as
  // windows-1252.
  // The JSON's end, found by the typed array's own search: a loop over 60 MB of it in script
  // took a tenth of a large run.
  const end = HEAPU8.indexOf(0, resultAt);
  return JSON.parse(new TextDecoder().decode(HEAPU8.subarray(resultAt, end)));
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
  const at = _zendrel_file(nameAt, encoded.length, sizeAt);
  const size = HEAPU32[sizeAt >> 2];
  _free(nameAt);
  _free(sizeAt);
  return at === 0 ? null : HEAPU8.slice(at, at + size);
};
