function (doc) {
  /* Processed and inline measurements; "i" tells the inline ones apart. */
  if (doc.type !== 'processed-measurement' && doc.type !== 'inline-measurement') {
    return;
  }
  emit(doc.Number, {
    n: doc.Number,
    ts: doc.Timestamp,
    s: doc.Side,
    ws: doc.IsDeleted ? -1 : doc.WebSpeed,
    i: doc.type === 'inline-measurement' ? 1 : 0
  });
}
