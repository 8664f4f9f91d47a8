function (doc) {
  /* Per unit and sheet the sums of L, a and b over the measured solid and spot
     patches and their count, so that a sum over sheets gives the average
     printed colour of a unit. */
  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }
  if (doc.type !== 'processed-measurement' || doc.IsDeleted || !isArray(doc.Patches)) {
    return;
  }
  var sums = {};
  var units = [];
  var i, p, lab, unit;
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i];
    lab = p ? p.LAB : null;
    if (!p || (p.PatchType !== 'Solid' && p.PatchType !== 'Spot') || !(p.UnitNumber > 0) ||
        !isNumber(p.DeltaE) || p.DeltaE === 0 ||
        !lab || !isNumber(lab.L) || !isNumber(lab.a) || !isNumber(lab.b)) {
      continue;
    }
    unit = String(p.UnitNumber);
    if (!sums.hasOwnProperty(unit)) {
      sums[unit] = [0, 0, 0, 0];
      units.push(p.UnitNumber);
    }
    sums[unit][0] += lab.L;
    sums[unit][1] += lab.a;
    sums[unit][2] += lab.b;
    sums[unit][3] += 1;
  }
  units.sort(function (a, b) { return a - b; });
  for (i = 0; i < units.length; i++) {
    emit([units[i], doc.Number], sums[String(units[i])]);
  }
}
