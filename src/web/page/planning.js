// "Weitere Auswertungen", continued: the Bayesian choice for "Berechnen" and
// the power planner. Every rule is the core's (WebPlanning.cpp): the texts are
// checked by it, with its messages, and the worker computes with it; this file
// carries the texts there and shows what comes back.
'use strict';

// "frequentistisch / bayesianisch": with "bayesianisch", "Berechnen" runs the
// Bayesian test for a deficit on the worksheet's values (the command line's
// "bayes" report), at the level and in the direction chosen above, with the
// number of draws and the seed given here. The worker draws batch by batch:
// the busy note shows how far it is and has a cancel button.
window.TavelkorBayes = (function () {
  const $ = (id) => document.getElementById(id);
  let core = null;

  function methodChanged() {
    const bayes = $('method-bayes').checked;
    $('bayes-options').hidden = !bayes;
    // The Bayesian intervals are two-sided (equal-tailed).
    const oneSided = $('more-one-sided');
    if (bayes) {
      oneSided.checked = false;
      oneSided.disabled = true;
    } else {
      oneSided.disabled = !['less', 'greater'].includes($('more-alternative').value);
    }
  }

  return {
    start(module, cancel) {
      core = module;
      for (const id of ['method-frequentist', 'method-bayes']) $(id).addEventListener('change', methodChanged);
      $('more-alternative').addEventListener('change', methodChanged);
      $('busy-cancel').addEventListener('click', () => {
        $('busy-text').textContent = 'Wird abgebrochen …';
        cancel();
      });
    },
    // null for the frequentist analysis; else {options} for the worker, or
    // {refusal, field} for a number of draws or a seed the core refuses.
    request() {
      if (!$('method-bayes').checked) return null;
      const options = {
        level: $('more-level').value,
        alternative: $('more-alternative').value,
        draws: $('bayes-draws').value,
        seed: $('bayes-seed').value,
      };
      const check = core.checkBayesOptions(options);
      if (!check.ok) return { refusal: check.message, field: $(check.field === 'seed' ? 'bayes-seed' : 'bayes-draws') };
      $('busy-text').textContent = 'Ziehungen laufen …';
      $('busy-cancel').hidden = false;
      return { options };
    },
    progress(p) {
      $('busy-text').textContent = 'Ziehungen: ' + Math.round(100 * p.done / p.of) + ' %';
    },
    finished() {
      $('busy-text').textContent = 'Berechnung läuft …';
      $('busy-cancel').hidden = true;
    },
  };
})();

// The power planner: the power of the single-case test at n controls, or the
// smallest n that reaches a target power, and the curve of the power against
// n, as "tavelkor-report power" gives them. It computes in a worker of its
// own, so that a long scan never holds up "Berechnen"; "Abbrechen" ends that
// worker, and the next question starts a new one.
window.TavelkorPlanner = (function () {
  const $ = (id) => document.getElementById(id);
  const ids = { mean: 'plan-mean', sd: 'plan-sd', score: 'plan-score', alpha: 'plan-alpha', n: 'plan-n',
                target: 'plan-target', maxN: 'plan-max-n' };
  let core = null;
  let separator = '.';
  let busy = false;
  let worker = null;
  let waiting = null; // {resolve, progress} of the question in the worker

  function startWorker() {
    const source = $('tavelkor-core').textContent + '\n;\n' + $('tavelkor-worker').textContent;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (e) => {
      if (!waiting) return;
      if (e.data.progress) {
        waiting.progress(e.data.progress);
        return;
      }
      const done = waiting;
      waiting = null;
      done.resolve(e.data.power);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      stopWorker({ ok: false, message: e.message || 'Die Berechnung wurde abgebrochen.' });
    };
  }

  function stopWorker(answer) {
    if (worker) worker.terminate();
    worker = null;
    if (waiting) {
      const done = waiting;
      waiting = null;
      done.resolve(answer);
    }
  }

  function ask(texts, progress) {
    if (!worker) startWorker();
    return new Promise((resolve) => {
      waiting = { resolve, progress };
      worker.postMessage({ id: 1, separator, power: texts });
    });
  }

  function form() {
    const texts = {};
    for (const [key, id] of Object.entries(ids)) texts[key] = $(id).value;
    texts.alternative = $('plan-alternative').value;
    texts.powerCase = $('plan-case').value;
    texts.mode = $('plan-mode-target').checked ? 'target' : 'n';
    return texts;
  }

  function modeChanged() {
    const target = $('plan-mode-target').checked;
    $('plan-n').disabled = target;
    $('plan-target').disabled = !target;
    $('plan-max-n').disabled = !target;
  }

  // The curve as the core drew it, taken as the reports' pictures are: parsed
  // as SVG, and only when it holds nothing but drawing elements.
  const SVG = 'http://www.w3.org/2000/svg';
  const drawing = new Set(['svg', 'title', 'desc', 'g', 'rect', 'line', 'polyline', 'polygon', 'circle', 'path', 'text']);
  function curveElement(svgText) {
    const doc = new DOMParser().parseFromString(svgText, 'image/svg+xml');
    const root = doc.documentElement;
    if (root.namespaceURI !== SVG || root.localName !== 'svg') return null;
    for (const e of [root, ...root.querySelectorAll('*')]) {
      if (e.namespaceURI !== SVG || !drawing.has(e.localName)) return null;
      for (const a of e.attributes) {
        if (/^on/i.test(a.localName) || /href$/i.test(a.localName) || a.localName === 'style') return null;
      }
    }
    for (const e of root.querySelectorAll('[id]')) e.id = 'plan-' + e.id;
    const names = (root.getAttribute('aria-labelledby') || '').split(/\s+/).filter((id) => id);
    if (names.length) root.setAttribute('aria-labelledby', names.map((id) => 'plan-' + id).join(' '));
    return document.importNode(root, true);
  }

  function refuse(field, message) {
    const status = $('plan-status');
    status.textContent = message;
    status.classList.add('refused');
    if (field && ids[field]) {
      $(ids[field]).focus();
      $(ids[field]).select();
    }
  }

  async function compute() {
    if (busy) return;
    const texts = form();
    const status = $('plan-status');
    status.classList.remove('refused');
    const check = core.checkPowerPlan(texts);
    if (!check.ok) {
      refuse(check.field, check.message);
      return;
    }
    busy = true;
    $('plan-compute').disabled = true;
    $('plan-cancel').hidden = false;
    status.textContent = 'Berechnung läuft …';
    try {
      const answer = await ask(texts, (p) => {
        status.textContent = 'Berechnung läuft … n = ' + p.n + ' von ' + p.last;
      });
      if (answer.cancelled) {
        status.textContent = 'Abgebrochen.';
        return;
      }
      if (!answer.ok) {
        refuse(answer.field, answer.message);
        return;
      }
      status.textContent = '';
      const result = $('plan-result');
      // The result without the heading's blank first line.
      result.textContent = answer.lines.filter((line, i) => i > 0 || line !== '').join('\n');
      result.hidden = false;
      const curve = $('plan-curve');
      curve.textContent = '';
      const svg = curveElement(answer.picture);
      if (svg) curve.appendChild(svg);
    } finally {
      busy = false;
      const cancelFocused = document.activeElement === $('plan-cancel');
      $('plan-compute').disabled = false;
      $('plan-cancel').hidden = true;
      // The focus does not stay on a button that goes away.
      if (cancelFocused) $('plan-compute').focus();
    }
  }

  return {
    // "Ende": a scan in hand stops with the program.
    stop() {
      stopWorker({ cancelled: true });
    },
    start(module, decimalSeparator) {
      core = module;
      separator = decimalSeparator;
      for (const id of ['plan-alpha', 'plan-target']) $(id).value = $(id).value.replace('.', separator);
      for (const id of ['plan-mode-n', 'plan-mode-target']) $(id).addEventListener('change', modeChanged);
      $('plan-compute').addEventListener('click', compute);
      $('plan-cancel').addEventListener('click', () => stopWorker({ cancelled: true }));
      for (const id of Object.values(ids)) {
        $(id).addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); compute(); } });
      }
    },
  };
})();
