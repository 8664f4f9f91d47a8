function (doc, req) {
  /* One score category of one measured sheet: the sheet's rows as the
     report views would emit them, graded by the scoring library. */
  var scoring = require('lib/scoring');
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  return { json: scoring.processScoring(null, req, scoring.loadSheetRows(doc, req)) };
}
