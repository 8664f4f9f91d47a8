function (doc) {
  /* Midtone tints (40 % and 50 %) of cyan, magenta and yellow by sheet and
     key. Deleted sheets are left out. F and B: the sheet number on the front
     or the back, 0 on the other side. */
  var inks = ['cyan', 'magenta', 'yellow'];
  var i, p, F, B;
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  F = doc.Side !== 'Back' ? doc.Number : 0;
  B = doc.Side === 'Back' ? doc.Number : 0;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && p.TVICalculatedValue && inks.indexOf(p.InkName) >= 0 &&
        (p.TVIPosition === 40 || p.TVIPosition === 50) && p.Key && p.UnitNumber && p.PatchType === 'TVI') {
      emit([doc.Number, p.Key, F, B, p.TVIPosition, p.UnitNumber], p.TVICalculatedValue);
    }
  }
}
