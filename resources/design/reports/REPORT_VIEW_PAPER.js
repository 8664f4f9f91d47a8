function (doc) {
  /* Paper patches by name and key: density, colour difference, CIELAB and
     the a*b* distance from the aim to 1 decimal. Deleted sheets are left
     out. F and B: the sheet number on the front or the back, 0 on the other
     side. */
  var i, p, F, B, l, t, da, db, x;
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  F = doc.Side !== 'Back' ? doc.Number : 0;
  B = doc.Side === 'Back' ? doc.Number : 0;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    l = p && p.LAB ? p.LAB : {};
    t = p && p.TargetLAB ? p.TargetLAB : {};
    if (p && p.DeltaE && p.Key && p.InkName && p.PatchType === 'Paper') {
      da = (Number(t.a) || 0) - (Number(l.a) || 0);
      db = (Number(t.b) || 0) - (Number(l.b) || 0);
      /* to 1 decimal, halves to even */
      x = Math.sqrt(da * da + db * db) * 10;
      x = Math.round(x) - x === 0.5 && Math.round(x) % 2 !== 0 ? Math.round(x) - 1 : Math.round(x);
      emit([p.InkName, p.Key, F, B], [p.Density, p.DeltaE, l.L, l.a, l.b, x / 10]);
    }
  }
}
