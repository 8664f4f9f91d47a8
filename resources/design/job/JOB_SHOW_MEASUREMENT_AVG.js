function (doc, req) {
  /* Per unit the average of one patch field (query "key", default
     "Density") over the solid and spot patches. */
  var query = req.query || {};
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  return { json: require('lib/indexes').parseAverage(doc,
    query.key === undefined || query.key === null || query.key === '' ? 'Density' : String(query.key)) };
}
