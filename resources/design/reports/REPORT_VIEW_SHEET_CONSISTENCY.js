function (doc) {
  /* Solid patches by unit and key: the density's deviation from its aim.
     Deleted sheets are left out. F and B: the sheet number on the front or
     the back, 0 on the other side. */
  var i, p, F, B;
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  F = doc.Side !== 'Back' ? doc.Number : 0;
  B = doc.Side === 'Back' ? doc.Number : 0;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && p.Density && p.Key && p.UnitNumber && p.PatchType === 'Solid') {
      emit([p.UnitNumber, p.Key, F, B], [p.Density - p.TargetDensity]);
    }
  }
}
