function (doc, req) {
  /* Stores a sheet's posted scoring result as the addressed document of the
     scoring database, replacing a stored one whole. The document keeps the
     id of the request and the stored revision, so a "_id" or "_rev" in the
     body changes nothing. A body that is not a JSON object, or a request
     without a document id, is refused. The server answers the new revision
     in the header X-Couch-Update-NewRev. */
  var body, result, key;
  function failure(reason) {
    return [null, { code: 400, json: { error: 'bad_request', reason: reason } }];
  }
  if (!req.id) {
    return failure('Document id missing');
  }
  try {
    body = JSON.parse(req.body);
  } catch (e) {
    return failure('Invalid json payload');
  }
  if (!body || typeof body !== 'object' || isArray(body)) {
    return failure('Invalid json payload');
  }
  result = { _id: req.id };
  if (doc && doc._rev) {
    result._rev = doc._rev;
  }
  for (key in body) {
    if (body.hasOwnProperty(key) && key !== '_id' && key !== '_rev') {
      result[key] = body[key];
    }
  }
  return [result, { json: { ok: true, id: result._id } }];
}
