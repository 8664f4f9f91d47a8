function (doc) {
  /* Per measurement and unit: the solid or spot densities by ink key (entry
     key - 1, null where no patch was measured). An unstable patch shows its
     density negated. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if ((doc.type !== 'processed-measurement' && doc.type !== 'inline-measurement') ||
      !isArray(doc.Patches)) {
    return;
  }
  var keyCount = parseInt(doc.PressKeys, 10) || 0;
  var byUnit = {};
  var units = [];
  var i, k, p, unit, value, row;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    if (!p || (p.PatchType !== 'Solid' && p.PatchType !== 'Spot')) {
      continue;
    }
    unit = p.UnitNumber;
    if (!byUnit.hasOwnProperty(String(unit))) {
      row = [];
      for (k = 0; k < keyCount; k++) {
        row.push(null);
      }
      byUnit[String(unit)] = row;
      units.push(unit);
    }
    k = parseInt(p.Key, 10);
    if (k >= 1 && k <= keyCount) {
      value = p.Density;
      if (isNumber(value) && p.ExceptionMessage === 'Unstable patch') {
        value = -value;
      }
      byUnit[String(unit)][k - 1] = isNumber(value) ? value : null;
    }
  }
  units.sort(function (a, b) { return a - b; });
  for (i = 0; i < units.length; i++) {
    emit([doc.Number, units[i]], byUnit[String(units[i])]);
  }
}
