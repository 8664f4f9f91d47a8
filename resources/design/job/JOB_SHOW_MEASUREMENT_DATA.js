function (doc, req) {
  /* Per-key figures of a measurement from the library "indexes", chosen by
     the query: key (a patch field), overprints, paper, dotgain, gray or bm;
     the later of these wins. */
  var indexes = require('lib/indexes');
  var query = req.query || {};
  var rows;
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  if (query.hasOwnProperty('bm')) {
    rows = indexes.parseBestMatch(doc);
  } else if (query.hasOwnProperty('gray')) {
    rows = indexes.parseGrays(doc);
  } else if (query.hasOwnProperty('dotgain')) {
    rows = indexes.parseDotgain(doc, req);
  } else if (query.hasOwnProperty('paper')) {
    rows = indexes.parsePaper(doc);
  } else if (query.hasOwnProperty('overprints')) {
    rows = indexes.parseOverprintsByUnit(doc);
  } else {
    rows = indexes.parseByUnitAndKey(doc, query.key === undefined ? undefined : String(query.key));
  }
  return { json: { rows: rows } };
}
