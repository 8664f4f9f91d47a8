function (doc) {
  /* One row per processed measurement; a deleted one has web speed -1. */
  if (doc.type !== 'processed-measurement') {
    return;
  }
  emit(doc.Number, {
    n: doc.Number,
    ts: doc.Timestamp,
    s: doc.Side,
    ws: doc.IsDeleted ? -1 : doc.WebSpeed
  });
}
