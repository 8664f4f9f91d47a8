function (doc) {
  /* The ink names of a score sheet's ink averages, keyed by its side (or
     "Front") and sheet number padded to 7 digits. Deleted score sheets are
     left out. */
  var names = [];
  var code, ink;
  if (typeof doc._id !== 'string' || doc._id.indexOf('scoring_') !== 0 || doc.IsDeleted || !doc.inkAverage) {
    return;
  }
  code = doc._id.substring(doc._id.indexOf('_') + 1);
  while (code.length < 7) {
    code = '0' + code;
  }
  for (ink in doc.inkAverage) {
    if (doc.inkAverage.hasOwnProperty(ink)) {
      names.push(ink);
    }
  }
  emit((doc.side || 'Front') + '_' + code, names);
}
