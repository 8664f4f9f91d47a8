function (doc) {
  /* Per score sheet with overprints: for "my", "cy", "cm" 8 numbers:
     1, score, deltaE, density, 0, L, a, b; eight zeros when missing.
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
  var codes = ["my", "cy", "cm"];
  var out = [];
  var i, o;
  if (!doc.overprints) {
    return;
  }
  for (i = 0; i < codes.length; i++) {
    o = doc.overprints[codes[i]];
    if (o && o.LAB) {
      out.push(1, num(o.score), num(o.deltaE), num(o.density), 0, num(o.LAB.L), num(o.LAB.a), num(o.LAB.b));
    } else {
      out.push(0, 0, 0, 0, 0, 0, 0, 0);
    }
  }
  emit(key, out);
}
