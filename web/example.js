/*
 * The bundled example for the page's "Try the bundled example" button: examples/main.obj and
 * examples/lib.obj as they are (the browser test checks that they are the same bytes). A page
 * opened from disk may not read files beside it, so they come as a script.
 */
var zendrelExample = [
  { name: 'main.obj', text: "HMAIN  000000000010\nDRESULT000007\nR03SUMTAB04TABLE 05COUNT\nT000000074B1000003F2FFD\nT00000A06000000000000\nM00000105+03\nM00000A06+04\nM00000D06+05\nM00000D06-04\nE000000\n" },
  { name: 'lib.obj', text: "HSUMTAB00000000001F\nR02TABLE 03COUNT 04RESULT\nT0000001F0100000500006D0003771000001B9000009041A0153B2FF50F1000004F0000\nM00000A05+03\nM00000E05+02\nM00001905+04\nE\nHDATA  000000000015\nDTABLE 000003COUNT 00000FENDPTR000012\nR\nT0000031200000500000A00002A00010000000C00000F\nM00001206+01\nE\n" }
];
