function (doc, req) {
  /* Marks a processed measurement, or the score sheet of a measured sheet
     ("scoring_" + number), as deleted; the document stays. */
  var isSheet = doc && typeof doc._id === 'string' && doc._id.indexOf('scoring_') === 0;
  if (!doc || (doc.type !== 'processed-measurement' && !isSheet)) {
    return [null, JSON.stringify({ status: 'No change' })];
  }
  doc.IsDeleted = true;
  return [doc, JSON.stringify({ status: 'Updated' })];
}
