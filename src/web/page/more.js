// "Weitere Auswertungen": the level, the direction stated in advance, a
// one-sided interval, and control scores pasted as a column. Every rule is the
// core's: the scores are read by it (ReadControls), and the analysis for the
// question runs in the worker (AnalyseQuestion). At its defaults the section
// asks for nothing, and "Berechnen" is exactly the worksheet's.
'use strict';
window.TavelkorMore = (function () {
  const $ = (id) => document.getElementById(id);
  let core = null;
  let fields = null;
  let controls = null;  // the scores read: {mean, sd, n, texts, count, empty}
  let refusal = '';     // why the pasted text cannot be used
  let typed = null;     // rows 1 to 3 as they were before the scores filled them

  function count(k, one, many) { return k + ' ' + (k === 1 ? one : many); }

  function releaseRows() {
    if (typed) {
      typed.forEach((text, k) => { fields[k].value = text; });
      typed = null;
    }
    for (let k = 0; k < 3; k++) {
      fields[k].readOnly = false;
      fields[k].classList.remove('from-controls');
    }
  }

  function readControls() {
    const text = $('more-controls').value;
    const status = $('more-status');
    controls = null;
    refusal = '';
    status.classList.remove('refused');
    if (text.trim() === '') {
      releaseRows();
      status.textContent = '';
      return;
    }
    const answer = core.readControls(text);
    if (!answer.ok) {
      releaseRows();
      refusal = 'Kontrollwerte: ' + answer.message;
      status.textContent = refusal;
      status.classList.add('refused');
      return;
    }
    controls = { mean: answer.mean, sd: answer.sd, n: answer.n, texts: answer.texts };
    if (!typed) typed = fields.slice(0, 3).map((f) => f.value);
    for (let k = 0; k < 3; k++) {
      fields[k].value = answer.texts[k];
      fields[k].readOnly = true;
      fields[k].classList.add('from-controls');
    }
    status.textContent = count(answer.count, 'Kontrollwert', 'Kontrollwerte') + ' gelesen' +
      (answer.empty > 0 ? ', ' + count(answer.empty, 'leere Zelle', 'leere Zellen') + ' übersprungen' : '') +
      ': Durchschnitt, Standardabweichung und Stichprobenumfang oben kommen aus ihnen.';
  }

  function directionChanged() {
    const alternative = $('more-alternative').value;
    const oneSided = $('more-one-sided');
    oneSided.disabled = alternative !== 'less' && alternative !== 'greater';
    if (oneSided.disabled) oneSided.checked = false;
  }

  // "Zwei Aufgaben": the core analyses and reports; the page shows the report
  // and its picture as any other, or the reason in a box.
  let page = null;  // {showReport, showBox} of app.js
  async function twoTasks() {
    const value = (id) => $(id).value;
    const answer = core.analyseTwoTasks({
      a: [value('two-a-mean'), value('two-a-sd'), value('two-a-score')],
      b: [value('two-b-mean'), value('two-b-sd'), value('two-b-score')],
      r: value('two-r'),
      n: value('two-n'),
      controls: value('two-controls'),
      level: value('more-level'),
      alternative: value('more-alternative'),
      alpha: value('two-alpha'),
      worse: value('two-worse'),
    });
    if (answer.message) {
      await page.showBox('Error', answer.message, ['OK']);
      $('two-a-mean').focus();
      return;
    }
    page.showReport(answer.lines, answer.picture);
  }

  function twoTasksControlsChanged() {
    const fromControls = $('two-controls').value.trim() !== '';
    for (const id of ['two-a-mean', 'two-a-sd', 'two-b-mean', 'two-b-sd', 'two-r', 'two-n']) $(id).disabled = fromControls;
  }

  return {
    // Called once the core is there, with the worksheet's four fields and
    // the page's report and message box.
    start(module, entryFields, pageCommands) {
      core = module;
      fields = entryFields;
      page = pageCommands;
      $('two-compute').addEventListener('click', twoTasks);
      $('two-controls').addEventListener('input', twoTasksControlsChanged);
      for (const option of $('more-level').options) option.textContent = core.levelPercent(option.value) + '%';
      $('more-alternative').addEventListener('change', directionChanged);
      $('more-controls').addEventListener('input', readControls);
    },
    // What "Berechnen" asks beyond the worksheet: null at the defaults;
    // otherwise {question, controls, refusal}.
    request() {
      const question = {
        level: $('more-level').value,
        alternative: $('more-alternative').value,
        oneSided: $('more-one-sided').checked,
      };
      const plain = question.level === '0.95' && question.alternative === '' && !question.oneSided;
      if (plain && !controls && !refusal) return null;
      return { question: plain ? null : question, controls, refusal };
    },
    // "Daten löschen" empties the scores with the rows.
    clear() {
      $('more-controls').value = '';
      typed = null;
      readControls();
    },
  };
})();
