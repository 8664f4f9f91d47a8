function (doc) {
  /* Per score sheet with paper: [1, score, deltaE, density, 0, L, a, b]
     of the paper (an empty array when that fails).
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
  var p;
  if (!doc.paper) {
    return;
  }
  try {
    p = doc.paper.paper;
    emit(key, [1, num(p.score), num(p.deltaE), num(p.density), 0, num(p.LAB.L), num(p.LAB.a), num(p.LAB.b)]);
  } catch (e) {
    emit(key, []);
  }
}
