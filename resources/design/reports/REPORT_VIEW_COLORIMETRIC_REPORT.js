function (doc) {
  /* Per score sheet with ink averages, keyed [number, side, time, sheet
     counter]: per ink its name, CIELAB and aim, colour difference and
     score. Deleted score sheets are left out. */
  var out = [];
  var ink, e;
  if (typeof doc._id !== 'string' || doc._id.indexOf('scoring_') !== 0 || doc.IsDeleted || !doc.inkAverage) {
    return;
  }
  for (ink in doc.inkAverage) {
    if (doc.inkAverage.hasOwnProperty(ink)) {
      e = doc.inkAverage[ink] || {};
      out.push({ name: ink, LAB: e.LAB, TargetLAB: e.TargetLAB || [0, 0, 0], deltaE: e.deltaE, score: e.score,
        score_color: e.score_color });
    }
  }
  emit([Number(doc._id.substring(doc._id.indexOf('_') + 1)), doc.side, doc.timestamp, doc.SheetCounter || 0], out);
}
