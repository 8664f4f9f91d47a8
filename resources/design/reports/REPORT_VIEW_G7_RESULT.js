function (doc) {
  /* Per score sheet with tone values: for each grey "cmy1" to "cmy5"
     8 numbers: 1, score, deltaE, L, a, b and the first two tolerances;
     eight zeros when the grey is missing or incomplete.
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
  var codes = ["cmy1", "cmy2", "cmy3", "cmy4", "cmy5"];
  var out = [];
  var i, g, part;
  if (!doc.dotgain) {
    return;
  }
  for (i = 0; i < codes.length; i++) {
    g = doc.grays && doc.grays[codes[i]];
    part = [0, 0, 0, 0, 0, 0, 0, 0];
    if (g && g.LAB && g.tolerance && g.tolerance.length >= 2) {
      part = [1, num(g.score), num(g.deltaE), num(g.LAB.L), num(g.LAB.a), num(g.LAB.b), num(g.tolerance[0]),
        num(g.tolerance[1])];
    }
    out = out.concat(part);
  }
  emit(key, out);
}
