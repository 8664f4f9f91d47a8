function (doc, req) {
  /* Saves a posted JSON object into the addressed document: every member of
     the body replaces the stored member (the stored revision is kept, so a
     stale "_rev" in the body does not conflict); a missing document is
     created. The server answers the new revision in the header
     X-Couch-Update-NewRev. */
  var body, result, key;
  /* The addressed id. A server may cut the address at a "/" (the
     development server hands "automatch_Line 2/front" over as
     "automatch_Line 2"): the body's own "_id" is taken when it continues
     the addressed id after a "/". */
  function addressedId() {
    var own = typeof body._id === 'string' ? body._id : '';
    if (req.id && own.indexOf(req.id + '/') === 0) {
      return own;
    }
    return req.id;
  }
  function failure(reason) {
    return [null, { code: 400, json: { error: 'bad_request', reason: reason } }];
  }
  try {
    body = JSON.parse(req.body);
  } catch (e) {
    return failure('Invalid json payload');
  }
  if (!body || typeof body !== 'object' || isArray(body)) {
    return failure('Invalid json payload');
  }
  result = {};
  if (doc) {
    for (key in doc) {
      if (doc.hasOwnProperty(key)) {
        result[key] = doc[key];
      }
    }
  } else {
    result._id = addressedId() || (typeof body._id === 'string' ? body._id : '');
    if (!result._id) {
      return failure('Document id missing');
    }
  }
  for (key in body) {
    if (body.hasOwnProperty(key) && key !== '_id' && key !== '_rev') {
      result[key] = body[key];
    }
  }
  return [result, { json: { ok: true, id: result._id } }];
}
