function (doc) {
  /* b* of the three-colour grey patches per tint and sheet. */
  var codes = ['25', '50', '75', '100'];
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  var i, p;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && p.Key && p.InkName && codes.indexOf(String(p.GrayCode)) >= 0 &&
        p.LAB && isNumber(p.LAB.b)) {
      emit([parseInt(p.GrayCode, 10), doc.Number], p.LAB.b);
    }
  }
}
