function (doc) {
  /* Chroma of the measured paper patches (distance from the neutral axis in
     the a*b* plane, two decimals) per sheet. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  var i, p, lab;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    lab = p ? p.LAB : null;
    if (p && p.PatchType === 'Paper' && lab && isNumber(lab.L) && lab.L !== 0 &&
        isNumber(lab.a) && isNumber(lab.b)) {
      emit(doc.Number, Math.round(Math.sqrt(lab.a * lab.a + lab.b * lab.b) * 100) / 100);
    }
  }
}
