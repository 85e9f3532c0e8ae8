// The page's shell around the core (WebCore.cpp, compiled to WebAssembly).
//
// Every rule is the core's: this file only carries events to it and does what
// it answers (shows its messages as modal boxes, in order; moves the focus;
// puts texts into fields; keeps the data file's bytes in the browser's local
// storage; downloads the results file it produced). The analysis runs in a
// worker with its own instance of the core, so the page never freezes.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const fields = [1, 2, 3, 4].map((k) => $('entry' + k));
  const note = $('note');
  const modified = [false, false, false, false];
  let core = null;      // the core on this thread: typing rules, checks, files
  let texts = null;     // the core's fixed texts
  let resultLines = []; // the results text, line by line, as the core made it
  let boxOpen = false;
  let running = false;  // an analysis is in the worker
  let runningId = 0;    // and its request
  let pending = 0;      // "Berechnen" pressed meanwhile: run in turn, never lost

  // The decimal separator of the browser's language (a German browser shows
  // the decimal comma), as the desktop takes the user's regional settings.
  function decimalSeparator() {
    try {
      const part = new Intl.NumberFormat(navigator.language).formatToParts(1.5).find((p) => p.type === 'decimal');
      return part ? part.value : '.';
    } catch (e) {
      return '.';
    }
  }

  // ---------------------------------------------------------------------
  // Beep and message boxes

  let audio = null;
  function beep() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.frequency.value = 880;
      gain.gain.value = 0.06;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } catch (e) { /* no sound here */ }
  }

  // A modal box: title, text and buttons; resolves with the button pressed.
  // Return presses the default (the first) button, Escape the last.
  function showBox(title, text, buttons) {
    return new Promise((resolve) => {
      const backdrop = $('box-backdrop');
      const row = $('box-buttons');
      const before = document.activeElement;
      $('box-title').textContent = title;
      $('box-text').textContent = text;
      row.textContent = '';
      const close = (answer) => {
        backdrop.hidden = true;
        backdrop.removeEventListener('keydown', onKey);
        for (const id of ['worksheet', 'results-view']) $(id).inert = false;
        boxOpen = false;
        if (before && before.focus) before.focus();
        resolve(answer);
      };
      const onKey = (e) => {
        if (e.key === 'Escape') { e.preventDefault(); close(buttons[buttons.length - 1]); }
        if (e.key === 'Tab') {
          // The focus stays in the box.
          const all = [...row.querySelectorAll('button')];
          const i = all.indexOf(document.activeElement);
          e.preventDefault();
          all[(i + (e.shiftKey ? all.length - 1 : 1)) % all.length].focus();
        }
      };
      for (const caption of buttons) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = caption;
        button.addEventListener('click', () => close(caption));
        row.appendChild(button);
      }
      for (const id of ['worksheet', 'results-view']) $(id).inert = true;
      boxOpen = true;
      backdrop.hidden = false;
      backdrop.addEventListener('keydown', onKey);
      row.firstChild.focus();
    });
  }

  // The core's messages in the order it gave them.
  async function showMessages(messages) {
    for (const m of messages || []) {
      if (m.kind === 'beep') beep();
      else if (m.kind === 'warning') await showBox('Warning', m.text, ['OK']);
      else if (m.kind === 'error') await showBox('Error', m.text, ['OK']);
    }
  }

  function focusEntry(row) {
    const field = fields[row - 1];
    field.focus();
    field.select();
  }

  function setField(k, text) {
    fields[k].value = text;
    modified[k] = false;
  }

  // ---------------------------------------------------------------------
  // Typing

  async function lengthRule(k) {
    const field = fields[k];
    const answer = core.lengthRule(field.value);
    if (!answer.cut) return;
    // The over-long text stays until the warning is closed.
    await showMessages(answer.messages);
    field.value = answer.text;
    field.focus();
    field.select();
  }

  // The part of `now` that is not in `before`: what came in.
  function inserted(before, now) {
    let head = 0;
    const shorter = Math.min(before.length, now.length);
    while (head < shorter && before[head] === now[head]) head++;
    let tail = 0;
    while (tail < shorter - head && before[before.length - 1 - tail] === now[now.length - 1 - tail]) tail++;
    return now.slice(head, now.length - tail);
  }

  // A phone's or tablet's keypad (touch is the only pointer and there is no
  // hover) in German offers the decimal comma in the place of the point that
  // the typing rules take: a comma typed there goes in as the point, and the
  // rules judge the point. A keyboard's comma is refused as on the desktop.
  const touchKeypad = window.matchMedia('(hover: none) and (pointer: coarse)');

  function wireField(field, k) {
    let snapshot = { value: '', start: 0, end: 0 };

    field.addEventListener('keydown', async (e) => {
      if (boxOpen || e.isComposing) return;
      // Keys that are characters of their own to the key filter: Ctrl with a
      // letter types its control character (Ctrl+V is 22), Backspace, Tab and
      // Return theirs. Typed text is judged on its way in (beforeinput).
      let code = null;
      if (e.ctrlKey && !e.altKey && !e.metaKey && /^[a-z]$/i.test(e.key)) code = e.key.toLowerCase().charCodeAt(0) - 96;
      else if (e.key === 'Backspace') code = 8;
      else if (e.key === 'Tab') code = 9;
      else if (e.key === 'Enter') code = 13;
      if (code === null) return;
      const answer = core.keyPress(code);
      if (!answer.accepted) {
        e.preventDefault();
        await showMessages(answer.messages);
      }
    });

    field.addEventListener('beforeinput', async (e) => {
      snapshot = { value: field.value, start: field.selectionStart, end: field.selectionEnd };
      if (boxOpen) { e.preventDefault(); return; }
      if (e.inputType !== 'insertText' || !e.data) return;
      const data = touchKeypad.matches ? e.data.replaceAll(',', '.') : e.data;
      for (const ch of data) {
        const answer = core.keyPress(ch.codePointAt(0));
        if (!answer.accepted) {
          e.preventDefault();
          await showMessages(answer.messages);
          return;
        }
      }
      if (data !== e.data) {
        e.preventDefault();
        field.setRangeText(data, field.selectionStart, field.selectionEnd, 'end');
        field.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data, bubbles: true }));
      }
    });

    field.addEventListener('input', async (e) => {
      modified[k] = true;
      const type = e.inputType || '';
      if (type === 'insertText' || !type.startsWith('insert') && type !== '') return;
      // Pasted, dropped, or put in by an input method: every character must
      // pass, or the field keeps what it had; then the length rule at once.
      const came = inserted(snapshot.value, field.value);
      if (came) {
        const answer = core.admitInserted(came);
        if (!answer.accepted) {
          field.value = snapshot.value;
          field.setSelectionRange(snapshot.start, snapshot.end);
          await showMessages(answer.messages);
          return;
        }
      }
      await lengthRule(k);
    });

    field.addEventListener('keyup', (e) => {
      // A row filled by control scores is read-only and no typed text.
      if (boxOpen || e.repeat || e.isComposing || field.readOnly) return;
      lengthRule(k);
    });
  }

  // The note grows while it holds more than one line (or Return was pressed
  // in it) and shrinks when the focus leaves it.
  function noteHasLines() {
    return note.value.includes('\n') || note.scrollHeight > note.clientHeight + 2;
  }

  // ---------------------------------------------------------------------
  // The worker

  let worker = null;
  let nextRequest = 1;
  const waiting = new Map();

  function startWorker() {
    const source = $('tavelkor-core').textContent + '\n;\n' + $('tavelkor-worker').textContent;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (e) => {
      const done = waiting.get(e.data.id);
      if (e.data.progress) {
        // How far a long computation is (the Bayesian test, planning.js).
        if (done && done.progress) done.progress(e.data.progress);
        return;
      }
      waiting.delete(e.data.id);
      if (done) done.resolve(e.data);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      const message = e.message || 'Die Berechnung wurde abgebrochen.';
      for (const done of waiting.values()) {
        done.resolve({ lines: [], picture: '', pictureMessages: [], messages: [{ kind: 'error', text: message }] });
      }
      waiting.clear();
      worker.terminate();
      startWorker();
    };
    worker.postMessage({ id: 0, separator: decimalSeparator() });
  }

  function analyse(input, entryTexts, noteText, question, bayes, progress) {
    return new Promise((resolve) => {
      const id = nextRequest++;
      waiting.set(id, { resolve, progress });
      const request = { id, separator: decimalSeparator(), input, texts: entryTexts, note: noteText };
      if (question) request.question = question; // "Weitere Auswertungen" (more.js)
      if (bayes) request.bayes = bayes;          // the Bayesian test (bayes.js)
      worker.postMessage(request);
      runningId = id;
    });
  }

  // The cancel of the analysis running (the Bayesian test stops between two
  // batches of draws, and the page is as before "Berechnen").
  function cancelRunning() {
    pending = 0;
    if (runningId) worker.postMessage({ cancel: runningId });
  }

  // ---------------------------------------------------------------------
  // Commands

  function storeDataFile(bytes) {
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    localStorage.setItem(texts.dataFileName, text);
  }

  async function computeCommand() {
    if (running) {
      pending++;
      return;
    }
    running = true;
    try {
      const entryTexts = fields.map((f) => f.value);
      // "Weitere Auswertungen" (more.js): null at its defaults.
      const more = window.TavelkorMore.request();
      // The Bayesian choice (bayes.js): null for the frequentist analysis.
      const bayes = window.TavelkorBayes.request();
      if (bayes && bayes.refusal) {
        await showBox('Error', bayes.refusal, ['OK']);
        bayes.field.focus();
        return;
      }
      if (more && more.refusal) {
        await showBox('Error', more.refusal, ['OK']);
        $('more-controls').focus();
        return;
      }
      const check = more && more.controls ? core.checkWithControls(entryTexts, modified, more.controls)
        : core.checkEntries(entryTexts, modified);
      if (check.cut) {
        await showMessages(check.messages);
        setField(check.cut - 1, check.text);
        focusEntry(check.cut);
        return;
      }
      await showMessages(check.messages);
      if (check.refused) {
        focusEntry(check.refused);
        return;
      }
      if (check.failed) return;
      try {
        if (check.dataFile) storeDataFile(check.dataFile);
      } catch (e) {
        await showBox('Error', texts.fileAccessDenied, ['OK']);
        return;
      }
      const busy = setTimeout(() => {
        $('busy').hidden = false;
        document.body.classList.add('computing');
      }, 200);
      let answer;
      try {
        answer = bayes
          ? await analyse(check.input, check.texts || entryTexts, note.value, null, bayes.options,
                          window.TavelkorBayes.progress)
          : await analyse(check.input, check.texts || entryTexts, note.value, more && more.question);
      } finally {
        clearTimeout(busy);
        $('busy').hidden = true;
        document.body.classList.remove('computing');
        if (bayes) window.TavelkorBayes.finished();
      }
      if (answer.cancelled) {
        $('compute').focus();
        return;
      }
      await showMessages(answer.messages);
      if (answer.lines.length > 0) {
        showReport(answer.lines, answer.picture);
        await showMessages(answer.pictureMessages);
      }
    } finally {
      running = false;
      runningId = 0;
      if (pending > 0) {
        pending--;
        computeCommand();
      }
    }
  }

  // The picture of a report, as the core made it (SVG text), made an element of
  // this page: parsed as an SVG document, never as HTML, and taken only when it
  // holds nothing but the drawing's own elements (nothing that runs, loads or
  // links). Its title and description become the picture's name for screen
  // readers under ids of their own, as every report has them.
  const SVG = 'http://www.w3.org/2000/svg';
  const pictureElements = new Set(['svg', 'title', 'desc', 'g', 'rect', 'line', 'polyline', 'polygon', 'text']);
  let pictures = 0;

  function pictureElement(svgText) {
    if (!svgText) return null;
    const doc = new DOMParser().parseFromString(svgText, 'image/svg+xml');
    const root = doc.documentElement;
    if (root.namespaceURI !== SVG || root.localName !== 'svg') return null;
    for (const e of [root, ...root.querySelectorAll('*')]) {
      if (e.namespaceURI !== SVG || !pictureElements.has(e.localName)) return null;
      for (const a of e.attributes) {
        if (/^on/i.test(a.localName) || /href$/i.test(a.localName) || a.localName === 'style') return null;
      }
    }
    const prefix = 'picture' + (++pictures) + '-';
    for (const e of root.querySelectorAll('[id]')) e.id = prefix + e.id;
    const names = (root.getAttribute('aria-labelledby') || '').split(/\s+/).filter((id) => id);
    root.setAttribute('aria-labelledby', names.map((id) => prefix + id).join(' '));
    return document.importNode(root, true);
  }

  // The report's hand-over: the results take the worksheet's place, the
  // report below a dividing line when there is text already, and its picture
  // under it.
  function showReport(reportLines, picture) {
    const lines = core.linesToAppend(resultLines.length, reportLines);
    const results = $('results');
    let i = 0;
    if (lines.length > reportLines.length) {
      const divider = document.createElement('pre');
      divider.className = 'report-divider';
      divider.textContent = lines[0];
      results.appendChild(divider);
      i = 1;
    }
    const section = document.createElement('section');
    section.className = 'report';
    const text = document.createElement('pre');
    text.className = 'report-text';
    const own = lines.slice(i);
    // The results from their heading on, marked so that they can be shown.
    const heading = own.indexOf(texts.resultHeading);
    const block = document.createElement('span');
    block.className = 'report-result';
    if (heading > 0) {
      text.append(own.slice(0, heading).join('\n') + '\n', block);
      block.textContent = own.slice(heading).join('\n');
    } else {
      text.append(block);
      block.textContent = own.join('\n');
    }
    section.appendChild(text);
    // What belongs under a report goes here: its picture.
    const extras = document.createElement('div');
    extras.className = 'report-extras';
    const drawing = pictureElement(picture);
    if (drawing) extras.appendChild(drawing);
    section.appendChild(extras);
    results.appendChild(section);
    resultLines = resultLines.concat(lines);

    $('results-view').hidden = false;
    $('worksheet').hidden = true;
    document.title = texts.resultsTitle;
    $('results-title').textContent = texts.resultsTitle;
    $('return').focus({ preventScroll: true });
    showResultBlock(block);
  }

  // The new report's results in view, as the window shows a new report's
  // lines: the results box scrolled to their heading, and the page to them
  // where the box is not in view (a small screen).
  function showResultBlock(block) {
    const results = $('results');
    const line = block.getBoundingClientRect();
    results.scrollTop += line.top - results.getBoundingClientRect().top - results.clientTop - 2;
    const now = block.getBoundingClientRect();
    const end = Math.min(now.bottom, results.getBoundingClientRect().bottom);
    if (now.top < 0 || end > window.innerHeight) window.scrollBy(0, now.top - 8);
  }

  function showWorksheet() {
    $('results-view').hidden = true;
    $('worksheet').hidden = false;
    document.title = texts.title;
    focusEntry(core.focusRowOnShow(fields[0].value));
  }

  function clearData() {
    window.TavelkorMore.clear();
    for (let k = 0; k < 4; k++) setField(k, '');
    note.value = '';
    try {
      localStorage.removeItem(texts.dataFileName);
    } catch (e) { /* as a failed deletion: not reported */ }
    focusEntry(1);
  }

  function saveResults() {
    const bytes = core.resultsFileBytes(resultLines);
    const url = URL.createObjectURL(new Blob([bytes], { type: 'text/plain;charset=windows-1252' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'results.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function clearResults() {
    resultLines = [];
    lastSelection = '';
    $('results').textContent = '';
  }

  async function quit() {
    const answer = await showBox('Confirm', texts.quitQuestion, ['Yes', 'No']);
    if (answer !== 'Yes') return;
    if (worker) worker.terminate();
    window.TavelkorPlanner.stop();
    $('worksheet').hidden = true;
    $('results-view').hidden = true;
    $('ended').hidden = false;
    window.close();
  }

  function closeMenu() {
    $('print-menu').open = false;
  }

  // The selected part of the results' text (the reports and the lines between
  // them, not the pictures), line by line as the text has it; "" for none.
  function selectedResults() {
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return '';
    const range = selection.getRangeAt(0);
    const parts = [];
    for (const pre of $('results').querySelectorAll('pre')) {
      if (!range.intersectsNode(pre)) continue;
      const part = document.createRange();
      part.selectNodeContents(pre);
      // The selection's ends where they lie within this text.
      if (part.comparePoint(range.startContainer, range.startOffset) === 0) part.setStart(range.startContainer, range.startOffset);
      if (part.comparePoint(range.endContainer, range.endOffset) === 0) part.setEnd(range.endContainer, range.endOffset);
      parts.push(part.toString());
    }
    return parts.join('\n');
  }

  // The text last selected in the results. People select first and then go
  // to the menu, by mouse or by keys; a click on the menu keeps the selection
  // (and its highlight), but moving the focus with Tab clears it in some
  // engines (WebKit). So the last selection counts until the mouse is pressed
  // elsewhere than on the menu, which starts a new one or none.
  let lastSelection = '';

  async function printSelection() {
    const text = selectedResults() || lastSelection;
    closeMenu();
    const answer = core.printSelection(text);
    await showMessages(answer.messages);
    if (!answer.print) return;
    $('print-area').textContent = text;
    document.body.classList.add('print-selection');
    window.print();
  }

  window.addEventListener('afterprint', () => {
    document.body.classList.remove('print-selection');
    $('print-area').textContent = '';
  });

  // ---------------------------------------------------------------------
  // Start

  function start(module) {
    core = module;
    core.initialize(decimalSeparator());
    texts = core.texts();
    document.title = texts.title;
    $('worksheet-title').textContent = texts.title;
    $('description').textContent = texts.description;
    $('note-label').textContent = texts.noteCaption;
    note.maxLength = texts.noteLimit;
    texts.captions.forEach((caption, k) => { $('label' + (k + 1)).textContent = caption; });
    fields.forEach(wireField);
    window.TavelkorMore.start(core, fields, { showReport, showBox });
    window.TavelkorBayes.start(core, cancelRunning);
    window.TavelkorPlanner.start(core, decimalSeparator());

    note.addEventListener('focus', () => { if (noteHasLines()) note.classList.add('grown'); });
    note.addEventListener('keyup', (e) => { if (noteHasLines() || e.key === 'Enter') note.classList.add('grown'); });
    note.addEventListener('blur', () => note.classList.remove('grown'));

    $('compute').addEventListener('click', computeCommand);
    $('clear-data').addEventListener('click', clearData);
    $('exit').addEventListener('click', quit);
    $('save-results').addEventListener('click', saveResults);
    $('clear-results').addEventListener('click', clearResults);
    $('return').addEventListener('click', showWorksheet);
    $('results-exit').addEventListener('click', quit);
    $('print-all').addEventListener('click', () => { closeMenu(); window.print(); });
    $('print-selection').addEventListener('click', printSelection);
    const menu = $('print-menu');
    menu.addEventListener('mousedown', (e) => e.preventDefault());
    document.addEventListener('selectionchange', () => {
      const text = selectedResults();
      if (text) lastSelection = text;
    });
    document.addEventListener('pointerdown', (e) => { if (!menu.contains(e.target)) lastSelection = ''; }, true);

    startWorker();

    // The sample kept from an earlier visit, as the data file keeps it.
    let stored = null;
    try {
      stored = localStorage.getItem(texts.dataFileName);
    } catch (e) { /* storage refused: nothing kept */ }
    const loaded = stored === null ? null : core.loadSavedValues(stored);
    if (loaded) loaded.texts.forEach((text, k) => setField(k, text));
    $('loading').hidden = true;
    $('worksheet').hidden = false;
    focusEntry(core.focusRowOnShow(fields[0].value));
    if (loaded) showMessages(loaded.messages);
    document.body.dataset.ready = 'true';
  }

  TavelkorCore().then(start, (e) => {
    $('loading').textContent = 'Tavelkor konnte nicht starten: ' + e;
  });
})();
