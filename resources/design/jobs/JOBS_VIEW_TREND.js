function (doc) {
  /* Job scores by the time of the job's first scan, read newest first with
     the index documents. A score that is no number is emitted as null. */
  var score;
  if (typeof doc.db_name !== 'string' || doc.db_name === '') {
    return;
  }
  score = typeof doc.current_scoring === 'number' && isFinite(doc.current_scoring) ?
    doc.current_scoring : null;
  emit(typeof doc.timestamp === 'string' ? doc.timestamp : '', score);
}
