function (doc) {
  /* Tone value increase per unit and key after all patches: 19 sums, entry
     TVIPosition / 5 - 1 (5 % to 95 %). Deleted sheets are left out. */
  var i, p, F, B, id, at, rows = {}, order = [];
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  F = doc.Side !== 'Back' ? doc.Number : 0;
  B = doc.Side === 'Back' ? doc.Number : 0;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (p && p.TVICalculatedValue && p.Key && p.UnitNumber && p.PatchType === 'TVI') {
      id = parseInt(p.UnitNumber, 10) + '/' + parseInt(p.Key, 10);
      if (!rows[id]) {
        rows[id] = { key: [parseInt(p.UnitNumber, 10), parseInt(p.Key, 10), F, B],
          value: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0] };
        order.push(id);
      }
      at = p.TVIPosition / 5 - 1;
      if (at >= 0 && at < 19 && at === Math.floor(at)) {
        rows[id].value[at] += p.TVICalculatedValue;
      }
    }
  }
  for (i = 0; i < order.length; i++) {
    emit(rows[order[i]].key, rows[order[i]].value);
  }
}
