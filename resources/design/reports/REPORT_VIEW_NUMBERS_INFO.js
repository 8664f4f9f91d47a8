function (doc) {
  /* Sheet number, time and counter of each score sheet. Old score sheets
     carry their measurements as an object: the first one's "doc" gives the
     number, side, type and time. Deleted score sheets are left out. */
  var first, n;
  if (typeof doc._id !== 'string' || doc._id.indexOf('scoring_') !== 0 || doc.IsDeleted) {
    return;
  }
  if (doc.measurements && typeof doc.measurements === 'object' && !isArray(doc.measurements)) {
    for (n in doc.measurements) {
      if (doc.measurements.hasOwnProperty(n)) {
        first = doc.measurements[n];
        break;
      }
    }
    if (first && first.doc) {
      emit(first.doc.n, { s: first.doc.s, t: first.doc.t, ts: first.doc.ts });
    }
    return;
  }
  emit(Number(doc._id.substring(doc._id.indexOf('_') + 1)), { ts: doc.timestamp, sc: doc.SheetCounter || 0 });
}
