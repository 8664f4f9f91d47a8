function (doc, req) {
  /* The patches of a measurement that lie under the ink key given as
     "key_number". */
  var key = parseInt((req.query || {}).key_number, 10);
  var result = [];
  var i, p;
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  var patches = isArray(doc.Patches) ? doc.Patches : [];
  for (i = 0; i < patches.length; i++) {
    p = patches[i];
    if (p && !isNaN(key) && parseInt(p.Key, 10) === key) {
      result.push(p);
    }
  }
  return { json: result };
}
