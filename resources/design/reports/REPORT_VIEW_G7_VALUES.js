function (doc) {
  /* Per score sheet with G7 figures: count 1 and the G7 values, to be
     summed member by member.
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
  var names = ["ndpc_k", "ndpc_k_target", "ndpc_cmy", "ndpc_cmy_target", "ndpc_k_deltaL",
    "ndpc_cmy_deltaL", "g7_cmy_delta_a", "g7_cmy_delta_b", "wdch_list", "wdl_k", "wdl_k_max", "wdl_cmy",
    "wdl_cmy_max", "wdch_max", "wdch"];
  var out = { count: 1 };
  var i;
  if (!doc.g7) {
    return;
  }
  for (i = 0; i < names.length; i++) {
    if (doc[names[i]] !== undefined) {
      out[names[i]] = doc[names[i]];
    }
  }
  emit(key, out);
}
