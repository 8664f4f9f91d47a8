function (doc) {
  /* Per score sheet with ink averages: 8 numbers per ink in the order of
     "inkAverage": count, score, deltaE, density, L, a, b, consistency score.
     Deleted score sheets are left out; a sheet whose key cannot be made
     emits nothing. */
  /* The sheet key: side + "_" + the sheet number (the id after "scoring_")
     padded with zeros to 7 characters, such as Front_0000005. */
  function sheetKey(doc) {
    var number = doc._id.substring(doc._id.indexOf("_") + 1);
    var side = doc.side;
    var code = String(number);
    while (code.length < 7) {
      code = "0" + code;
    }
    if (!side && doc.measurements && doc.measurements[number] && doc.measurements[number].doc) {
      side = doc.measurements[number].doc.s;
    }
    return (side || "Front") + "_" + code;
  }
  function isSheet(doc) {
    return typeof doc._id === "string" && doc._id.indexOf("scoring_") === 0 && !doc.IsDeleted;
  }
  function num(x) {
    return typeof x === "number" && isFinite(x) ? x : 0;
  }
  var key;
  if (!isSheet(doc)) {
    return;
  }
  try {
    key = sheetKey(doc);
  } catch (e) {
    return;
  }
  var out = [];
  var ink, e;
  if (!doc.inkAverage) {
    return;
  }
  for (ink in doc.inkAverage) {
    if (doc.inkAverage.hasOwnProperty(ink)) {
      e = doc.inkAverage[ink] || {};
      out.push(num(e.count), num(e.score), num(e.deltaE), num(e.density), num(e.LAB && e.LAB.L),
        num(e.LAB && e.LAB.a), num(e.LAB && e.LAB.b), num(e.score_consistency));
    }
  }
  emit(key, out);
}
