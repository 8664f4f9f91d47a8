function (doc, req) {
  /* A measurement's information without its patches: the document less
     Patches and _revisions, its identification, and the first and last ink
     key that carry a patch (0 and 100 when none does). */
  var result = {};
  var first = 0;
  var last = 100;
  var seen = false;
  var key, i, k;
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  if (isArray(doc.Patches)) {
    for (key in doc) {
      if (doc.hasOwnProperty(key) && key !== 'Patches' && key !== '_revisions') {
        result[key] = doc[key];
      }
    }
    for (i = 0; i < doc.Patches.length; i++) {
      k = doc.Patches[i] ? parseInt(doc.Patches[i].Key, 10) : 0;
      if (k > 0) {
        if (!seen) {
          first = k;
          seen = true;
        }
        last = k;
      }
    }
  }
  result.Identification = { n: doc.Number, ts: doc.Timestamp, s: doc.Side, ws: doc.WebSpeed };
  result.VisibleKeys = [first, last];
  return { json: result };
}
