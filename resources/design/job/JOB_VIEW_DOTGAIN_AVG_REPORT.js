function (doc) {
  /* Tone value increases per sheet, unit and tint, for averages. */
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
      emit([doc.Number, p.UnitNumber, p.TVIPosition], p.TVICalculatedValue);
    }
  }
}
