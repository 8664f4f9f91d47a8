function (doc, req) {
  /* Per unit the report figures of a measurement (library "indexes"). */
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  return { json: require('lib/indexes').parseMeasurementReport(doc) };
}
