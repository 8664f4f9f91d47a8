function (doc, req) {
  /* The job's report made of the category results in the body. The
     production report that the scoring module writes is never overwritten
     here. */
  var scoring = require('lib/scoring');
  if (doc && doc.type === 'production-report') {
    return [null, JSON.stringify({ error: 'Report document is a production report' })];
  }
  return scoring.generateAggregateResult(doc, req);
}
