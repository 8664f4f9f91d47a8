function (doc) {
  /* Colour differences of the valid paper patches per sheet. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  var i, p;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && p.PatchType === 'Paper' && p.IsValid === true && isNumber(p.DeltaE) && p.DeltaE !== 0) {
      emit(doc.Number, p.DeltaE);
    }
  }
}
