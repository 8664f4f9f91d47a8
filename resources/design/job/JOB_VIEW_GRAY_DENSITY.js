function (doc) {
  /* Per sheet and grey code: the CMYK densities of the grey patches by ink key (entry key - 1, null where no patch was measured). Grey codes are numbers where they read as numbers. */
  function grayCode(code) {
    var n = parseInt(code, 10);
    return isNaN(n) ? code : n;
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
    if (!p || !p.GrayCode) {
      continue;
    }
    id = String(p.GrayCode);
    if (!rows.hasOwnProperty(id)) {
      row = [];
      for (k = 0; k < keyCount; k++) {
        row.push(null);
      }
      rows[id] = row;
      order.push([grayCode(p.GrayCode), p.InkName, id]);
    }
    k = parseInt(p.Key, 10);
    if (k >= 1 && k <= keyCount) {
      rows[id][k - 1] = p.CMYK || null;
    }
  }
  for (i = 0; i < order.length; i++) {
    emit([doc.Number, order[i][0], order[i][1]], rows[order[i][2]]);
  }
}
