function (doc, req) {
  /* The substrate-corrected CIELAB aims of a measurement: per unit of the
     solid and spot patches (units ascending, the last patch of a unit wins),
     then per overprint "cm", "my", "cy" on unit "0". */
  var overprints = ['cm', 'my', 'cy'];
  var byUnit = {};
  var units = [];
  var byInk = {};
  var result = [];
  var i, p, unit;
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  var patches = isArray(doc.Patches) ? doc.Patches : [];
  for (i = 0; i < patches.length; i++) {
    p = patches[i];
    if (!p) {
      continue;
    }
    unit = parseInt(p.UnitNumber, 10);
    if ((p.PatchType === 'Solid' || p.PatchType === 'Spot') && unit > 0) {
      if (!byUnit.hasOwnProperty(String(unit))) {
        units.push(unit);
      }
      byUnit[String(unit)] = p.SccaTargetLAB;
    } else if (overprints.indexOf(p.InkName) >= 0) {
      byInk[p.InkName] = p.SccaTargetLAB;
    }
  }
  units.sort(function (a, b) { return a - b; });
  for (i = 0; i < units.length; i++) {
    result.push({ UnitNumber: String(units[i]), SCCATarget: byUnit[String(units[i])] || null });
  }
  for (i = 0; i < overprints.length; i++) {
    if (byInk.hasOwnProperty(overprints[i])) {
      result.push({ UnitNumber: '0', Ink: overprints[i], SCCATarget: byInk[overprints[i]] || null });
    }
  }
  return { json: result };
}
