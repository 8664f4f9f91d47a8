function (doc) {
  /* Density of the black tone value patches per tint and sheet. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  var i, p;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && p.Key && p.InkName === 'black' && p.PatchType === 'TVI' &&
        p.CMYK && isNumber(p.CMYK.K)) {
      emit([parseInt(p.TVIPosition, 10), doc.Number], p.CMYK.K);
    }
  }
}
