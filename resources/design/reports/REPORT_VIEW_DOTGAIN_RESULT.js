function (doc) {
  /* Per score sheet with tone values: ink -> tint -> {value, score,
     count: 1}; a failure while collecting keeps what was collected.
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
  var out = {};
  var named = doc.dotgain && doc.dotgain.named;
  var ink, point, unit, chart, entry, name;
  if (!doc.dotgain) {
    return;
  }
  try {
    if (named) {
      for (ink in named) {
        if (named.hasOwnProperty(ink) && named[ink] && named[ink].chart) {
          chart = named[ink].chart;
          for (point in chart) {
            if (chart.hasOwnProperty(point)) {
              out[ink] = out[ink] || {};
              out[ink][point] = { value: num(chart[point]), score: num(named[ink].score), count: 1 };
            }
          }
        }
      }
    } else {
      for (unit = 1; unit <= 15; unit++) {
        entry = doc.dotgain[unit];
        if (!entry) {
          continue;
        }
        name = doc.solids && doc.solids[unit] && doc.solids[unit].ink ? doc.solids[unit].ink :
          doc.spots[unit].ink;
        for (point in entry) {
          if (entry.hasOwnProperty(point)) {
            out[name] = out[name] || {};
            out[name][point] = { value: num(entry[point].value), score: num(doc.dotgain.overall[unit].score),
              count: 1 };
          }
        }
      }
    }
  } catch (e) {
    /* keep what was collected */
  }
  emit(key, out);
}
