function (head, req) {
  /* One score category over the rows of a report view, as JSON. */
  var scoring = require('lib/scoring');
  start({ headers: { 'Content-Type': 'application/json' } });
  send(JSON.stringify(scoring.processScoring(null, req)));
}
