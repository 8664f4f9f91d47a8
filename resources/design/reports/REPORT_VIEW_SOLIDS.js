function (doc) {
  /* Solid patches by unit and key: density, colour difference and CIELAB.
     Deleted sheets are left out. F and B: the sheet number on the front or
     the back, 0 on the other side. */
  var i, p, F, B, l;
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  F = doc.Side !== 'Back' ? doc.Number : 0;
  B = doc.Side === 'Back' ? doc.Number : 0;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    l = p && p.LAB ? p.LAB : {};
    if (p && p.DeltaE && p.Key && p.UnitNumber && p.PatchType === 'Solid') {
      emit([p.UnitNumber, p.Key, F, B], [p.Density, p.DeltaE, l.L, l.a, l.b]);
    }
  }
}
