function (doc) {
  /* Colour differences of the two-colour overprints per ink and sheet. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  var i, p;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && (p.InkName === 'cm' || p.InkName === 'my' || p.InkName === 'cy') &&
        isNumber(p.DeltaE) && p.DeltaE !== 0) {
      emit([p.InkName, doc.Number], p.DeltaE);
    }
  }
}
