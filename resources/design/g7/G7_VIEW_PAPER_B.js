function (doc) {
  /* b* of the measured paper patches per sheet. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  var i, p;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && p.PatchType === 'Paper' && p.LAB && isNumber(p.LAB.L) && p.LAB.L !== 0 &&
        isNumber(p.LAB.b)) {
      emit(doc.Number, p.LAB.b);
    }
  }
}
