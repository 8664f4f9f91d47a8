function (doc) {
  /* Solid and spot densities per sheet and unit, for averages. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  var i, p;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && (p.PatchType === 'Solid' || p.PatchType === 'Spot') && p.UnitNumber > 0 &&
        isNumber(p.Density) && p.Density !== 0) {
      emit([doc.Number, p.UnitNumber], p.Density);
    }
  }
}
