function (doc) {
  /* Per score sheet: 1, the total, the category scores and the six G7
     scores, to be summed by position.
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
  var out = [1, num(doc.total)];
  var parts = [["solids", "cmyk"], ["spots", "spot"], ["dotgain", "score"],
    ["midtoneSpread", "midtoneSpread"], ["overprints", "spot"], ["grays", "spot"], ["paper", "paper"],
    ["paperAB", "paper"], ["sheetConsistency", "cmyk"]];
  var g7 = ["wdl_k", "wdl_k_max", "wdl_cmy", "wdl_cmy_max", "wdch", "wdch_max"];
  var i, x, sections;
  function scoreOf(category, member) {
    try {
      x = doc[category][member];
      return x && typeof x === "object" && x.score !== undefined ? num(x.score) : num(x);
    } catch (e) {
      return 0;
    }
  }
  for (i = 0; i < parts.length; i++) {
    out.push(scoreOf(parts[i][0], parts[i][1]));
  }
  /* the G7 overall score sits beside the sections on the score sheet */
  x = scoreOf("g7", "overall");
  if (!x && doc.g7 && doc.g7.g7) {
    x = num(doc.g7.g7.overall && doc.g7.g7.overall.score);
  }
  out.push(x);
  /* fixed positions: six G7 scores, 0 when a section is absent */
  sections = doc.g7 && doc.g7.g7 ? doc.g7.g7 : {};
  for (i = 0; i < g7.length; i++) {
    out.push(sections[g7[i]] ? num(sections[g7[i]].score) : 0);
  }
  emit(key, out);
}
