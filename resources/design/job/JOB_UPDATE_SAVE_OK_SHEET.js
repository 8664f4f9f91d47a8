function (doc, req) {
  /* Replaces the OK-sheet document by the posted object, creating it when the
     job has none yet. */
  var body;
  if (doc ? doc._id !== 'oksheet' : req.id !== 'oksheet') {
    return [null, JSON.stringify({ error: 'No available oksheet' })];
  }
  try {
    body = JSON.parse(req.body);
  } catch (e) {
    return [null, JSON.stringify({ error: 'Invalid json payload' })];
  }
  if (!body || typeof body !== 'object' || isArray(body)) {
    return [null, JSON.stringify({ error: 'Invalid json payload' })];
  }
  body._id = 'oksheet';
  if (doc && doc._rev) {
    body._rev = doc._rev;
  } else {
    delete body._rev;
  }
  return [body, JSON.stringify({ success: true, debug: JSON.stringify(body) })];
}
