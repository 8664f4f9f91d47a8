function (doc) {
  /* Score sheets by their time stamp; deleted ones are left out. */
  if (typeof doc._id !== 'string' || doc._id.indexOf('scoring_') !== 0 || doc.IsDeleted) {
    return;
  }
  emit(doc.timestamp, null);
}
