function (doc, req) {
  /* Marks a processed measurement as deleted; the document stays. */
  if (!doc || doc.type !== 'processed-measurement') {
    return [null, JSON.stringify({ status: 'No change' })];
  }
  doc.IsDeleted = true;
  return [doc, JSON.stringify({ status: 'Updated' })];
}
