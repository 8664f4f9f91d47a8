function (doc) {
  /* Per sheet, unit and tint: the tone value increases by ink key (entry
     key - 1, null where no patch was measured). */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || !isArray(doc.Patches)) {
    return;
  }
  var keyCount = parseInt(doc.PressKeys, 10) || 0;
  var rows = {};
  var order = [];
  var i, k, p, id, row;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (!p || p.PatchType !== 'TVI') {
      continue;
    }
    id = p.UnitNumber + '/' + p.TVIPosition;
    if (!rows.hasOwnProperty(id)) {
      row = [];
      for (k = 0; k < keyCount; k++) {
        row.push(null);
      }
      rows[id] = row;
      order.push([p.UnitNumber, p.TVIPosition, id]);
    }
    k = parseInt(p.Key, 10);
    if (k >= 1 && k <= keyCount) {
      rows[id][k - 1] = isNumber(p.TVICalculatedValue) ? p.TVICalculatedValue : null;
    }
  }
  for (i = 0; i < order.length; i++) {
    emit([doc.Number, order[i][0], order[i][1]], rows[order[i][2]]);
  }
}
