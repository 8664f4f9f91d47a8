function (doc) {
  /* Per side, unit and sheet the density deviations from target by ink key:
     entry 0 is 1 (so that a sum counts the sheets) and entry key the
     deviation rounded to two decimals, 0 where nothing was measured. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || !isArray(doc.Patches)) {
    return;
  }
  var keyCount = parseInt(doc.PressKeys, 10) || 0;
  var rows = {};
  var units = [];
  var i, k, p, unit, row;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (!p || (p.PatchType !== 'Solid' && p.PatchType !== 'Spot')) {
      continue;
    }
    unit = String(p.UnitNumber);
    if (!rows.hasOwnProperty(unit)) {
      row = [1];
      for (k = 1; k <= keyCount; k++) {
        row.push(0);
      }
      rows[unit] = row;
      units.push(p.UnitNumber);
    }
    k = parseInt(p.Key, 10);
    if (k >= 1 && k <= keyCount) {
      rows[unit][k] = isNumber(p.Density) && isNumber(p.TargetDensity) ?
        Math.round((p.Density - p.TargetDensity) * 100) / 100 : 0;
    }
  }
  units.sort(function (a, b) { return a - b; });
  for (i = 0; i < units.length; i++) {
    emit([doc.Side, units[i], doc.Number], rows[String(units[i])]);
  }
}
