// The worker's side: the analysis, its report and its picture, by the core's
// own instance (the module's code stands before this in the worker's script).
'use strict';
let tavelkorModule = null;
self.onmessage = async (e) => {
  const request = e.data;
  if (!tavelkorModule) tavelkorModule = TavelkorCore();
  const core = await tavelkorModule;
  core.initialize(request.separator);
  if (!request.input) return; // started ahead of the first analysis
  let reply;
  try {
    const answer = request.question
      ? core.analyseQuestion(request.input, request.texts, request.note, request.question)
      : core.analyse(request.input, request.texts, request.note);
    reply = { id: request.id, lines: answer.lines, messages: answer.messages,
              picture: answer.picture, pictureMessages: answer.pictureMessages };
  } catch (error) {
    reply = { id: request.id, lines: [], picture: '', pictureMessages: [],
              messages: [{ kind: 'error', text: String((error && error.message) || error) }] };
  }
  self.postMessage(reply);
};
