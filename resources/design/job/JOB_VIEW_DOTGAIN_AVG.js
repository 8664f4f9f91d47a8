function (doc) {
  /* Tone value increases per unit, tint and sheet, for averages. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  var i, p;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && p.UnitNumber > 0 && isNumber(p.TVICalculatedValue) && p.TVICalculatedValue !== 0) {
      emit([p.UnitNumber, p.TVIPosition, doc.Number], p.TVICalculatedValue);
    }
  }
}
