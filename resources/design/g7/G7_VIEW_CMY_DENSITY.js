function (doc) {
  /* Neutral print density of the three-colour grey patches per tint and sheet. */
  var codes = ['25', '50', '75'];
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
        p.CMYK && isNumber(p.CMYK.K)) {
      emit([parseInt(p.GrayCode, 10), doc.Number], p.CMYK.K);
    }
  }
}
