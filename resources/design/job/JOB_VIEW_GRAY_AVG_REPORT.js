function (doc) {
  /* Colour differences of the grey-balance patches per sheet, ink and grey
     code. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  var i, p;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && p.GrayCode && isNumber(p.DeltaE)) {
      emit([doc.Number, p.InkName, p.GrayCode], p.DeltaE);
    }
  }
}
