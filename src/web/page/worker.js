// The worker's side: the analysis, its report and its picture, by the core's
// own instance (the module's code stands before this in the worker's script);
// and the planner's power and the Bayesian test of "Weitere Auswertungen"
// (planning.js), with their progress; the Bayesian test may be cancelled
// between batches, and the planner runs in a worker of its own.
'use strict';
let tavelkorModule = null;
const cancelled = new Set(); // requests whose cancel has come

// The Bayesian test batch by batch: between two batches the worker takes its
// messages (a cancel among them) and tells the page how far it is.
async function bayesAnswer(core, request) {
  const start = core.bayesStart(request.input, request.texts, request.bayes);
  if (!start.run) return { messages: [{ kind: 'error', text: start.message }] };
  for (let b = 0; b < start.batches; b++) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (cancelled.has(request.id)) {
      core.bayesDrop(start.run);
      return { cancelled: true, messages: [] };
    }
    const failure = core.bayesBatch(start.run, b);
    if (failure) return { messages: [{ kind: 'error', text: failure }] };
    self.postMessage({ id: request.id, progress: { done: b + 1, of: start.batches } });
  }
  const report = core.bayesReport(start.run);
  return { lines: report.lines, messages: report.message ? [{ kind: 'error', text: report.message }] : [] };
}

function powerAnswer(core, request) {
  let shown = 0;
  return core.powerPlan(request.power, (n, last) => {
    const now = Date.now();
    if (now - shown < 100) return;
    shown = now;
    self.postMessage({ id: request.id, progress: { n, last } });
  });
}

self.onmessage = async (e) => {
  const request = e.data;
  if (request.cancel) {
    cancelled.add(request.cancel);
    return;
  }
  if (!tavelkorModule) tavelkorModule = TavelkorCore();
  const core = await tavelkorModule;
  core.initialize(request.separator);
  if (request.power) {
    let answer;
    try {
      answer = powerAnswer(core, request);
    } catch (error) {
      answer = { ok: false, message: String((error && error.message) || error) };
    }
    self.postMessage({ id: request.id, power: answer });
    return;
  }
  if (!request.input) return; // started ahead of the first analysis
  let reply;
  try {
    if (request.bayes) {
      const answer = await bayesAnswer(core, request);
      reply = Object.assign({ id: request.id, lines: [], picture: '', pictureMessages: [] }, answer);
    } else {
      const answer = request.question
        ? core.analyseQuestion(request.input, request.texts, request.note, request.question)
        : core.analyse(request.input, request.texts, request.note);
      reply = { id: request.id, lines: answer.lines, messages: answer.messages,
                picture: answer.picture, pictureMessages: answer.pictureMessages };
    }
  } catch (error) {
    reply = { id: request.id, lines: [], picture: '', pictureMessages: [],
              messages: [{ kind: 'error', text: String((error && error.message) || error) }] };
  }
  cancelled.delete(request.id);
  self.postMessage(reply);
};
