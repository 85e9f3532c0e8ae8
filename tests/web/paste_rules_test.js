// The page's rules for text that enters an entry field other than by a typed
// key (pasted, dropped, put in by an input method), under node: the core as the
// built page holds it, called as app.js calls it on such an input.
//
//     node paste_rules_test.js TAVELKOR_HTML
//
// app.js hands the text that came in to admitInserted; a refusal restores the
// field and shows the answer's messages, an admission goes on to lengthRule.
// Tab, carriage return and backspace pass keyPress as the keys that move the
// focus or edit, but inside pasted text they would become characters of the
// field ("1<TAB>2"): there they are refused with the numeric-data box, as every
// other control character and the comma are, and nothing of the text goes in.
'use strict';
const fs = require('fs');
const vm = require('vm');

let passed = 0;
let failed = 0;
function check(name, test) {
  try {
    test();
    passed++;
  } catch (e) {
    failed++;
    console.log('FAILED', name, e.message);
  }
}

// The core's answers come from a context of their own: compared as JSON.
function same(actual, expected, what) {
  const a = JSON.stringify(actual);
  const b = JSON.stringify(expected);
  if (a !== b) throw new Error(`${what}: ${a}, expected ${b}`);
}

// The core's script exactly as the page runs it, in a context of its own that
// looks like a browser window (the module is built for the web and workers).
function loadPageCore(htmlPath) {
  const html = fs.readFileSync(htmlPath, 'utf8');
  const match = /<script id="tavelkor-core">([\s\S]*?)<\/script>/.exec(html);
  if (!match) throw new Error(htmlPath + ': no core script');
  const context = vm.createContext({ atob, TextDecoder, console, setTimeout, clearTimeout });
  context.window = context;
  vm.runInContext(match[1], context, { filename: 'tavelkor-core' });
  return context.TavelkorCore();
}

const refusal = [
  { kind: 'beep', text: '' },
  { kind: 'warning', text: 'EINGABE FEHLER\n\nBitte geben Sie nur numerische Daten ein.' },
];

// [name, pasted text, admitted]. A refusal is one box, however many
// characters are wrong.
const cases = [
  ['tab', '1\t2', false],
  ['tab alone', '\t', false],
  ['carriage return', '12\r', false],
  ['line feed', '1\n2', false],
  ['CR LF as from a spreadsheet cell', '12.5\r\n', false],
  ['backspace', '1\b2', false],
  ['null character', '1\u00002', false],
  ['Ctrl+A', '\u0001', false],
  ['Ctrl+V', '1\u0016', false],
  ['escape', '\u001b5', false],
  ['unit separator', '5\u001f', false],
  ['two tabs, one box', '1\t\t2', false],
  ['delete', '1\u007f', false],
  ['C1 next line', '1\u0085', false],
  ['decimal comma', '12,5', false],
  ['blank', '1 2', false],
  ['a decimal number', '12.5', true],
  ['a negative number', '-3', true],
];

loadPageCore(process.argv[2]).then((core) => {
  // An English browser's page and a German one's (decimal comma): the same
  // rules.
  for (const separator of ['.', ',']) {
    core.initialize(separator);
    for (const [name, text, admitted] of cases) {
      check(`${name} (separator ${separator})`, () => {
        same(core.admitInserted(text), { accepted: admitted, messages: admitted ? [] : refusal },
          'admitInserted(' + JSON.stringify(text) + ')');
        if (admitted) same(core.lengthRule(text), { cut: false, text, messages: [] }, 'lengthRule');
      });
    }
  }

  // The same characters as keys: Backspace, Tab and Return pass, the other
  // control characters are refused with the same box.
  check('keys', () => {
    for (const code of [8, 9, 13]) same(core.keyPress(code), { accepted: true, messages: [] }, `keyPress(${code})`);
    for (const code of [0, 1, 10, 22, 27, 127]) {
      same(core.keyPress(code), { accepted: false, messages: refusal }, `keyPress(${code})`);
    }
  });

  // An admitted paste that is too long: the length rule cuts it to six
  // characters with its warning, as after a key.
  check('long paste cut', () => {
    same(core.admitInserted('1234567'), { accepted: true, messages: [] }, 'admitInserted');
    same(core.lengthRule('1234567'), {
      cut: true,
      text: '123456',
      messages: [{ kind: 'beep', text: '' }, { kind: 'warning', text: 'Maximum length of input is 6 characters.' }],
    }, 'lengthRule');
  });

  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}, (e) => {
  console.log('FAILED the core did not start:', e);
  process.exit(1);
});
