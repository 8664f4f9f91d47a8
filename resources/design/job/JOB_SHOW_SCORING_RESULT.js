function (doc, req) {
  /* The report the category results in the body make, without saving it;
     a refused request answers the error text. */
  var scoring = require('lib/scoring');
  var result = scoring.generateAggregateResult(doc, req);
  if (!result[0]) {
    return { headers: { 'Content-Type': 'application/json' }, body: result[1] };
  }
  return { json: result[0] };
}
