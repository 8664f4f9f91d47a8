function (doc, req) {
  /* One patch of a measurement: the one at "patch_index", or the last one
     on unit "patch_unit" and ink key "patch_key"; {} when there is none. */
  var query = req.query || {};
  var patches, index, unit, key, i, p, found = {};
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  patches = isArray(doc.Patches) ? doc.Patches : [];
  if (query.hasOwnProperty('patch_index')) {
    index = parseInt(query.patch_index, 10);
    if (index >= 0 && index < patches.length && patches[index]) {
      found = patches[index];
    }
  } else if (query.hasOwnProperty('patch_unit') && query.hasOwnProperty('patch_key')) {
    unit = parseInt(query.patch_unit, 10);
    key = parseInt(query.patch_key, 10);
    for (i = 0; i < patches.length; i++) {
      p = patches[i];
      if (p && parseInt(p.UnitNumber, 10) === unit && parseInt(p.Key, 10) === key) {
        found = p;
      }
    }
  }
  return { json: found };
}
