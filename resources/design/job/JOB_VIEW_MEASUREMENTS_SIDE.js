function (doc) {
  if (doc.type !== 'processed-measurement') {
    return;
  }
  emit([doc.Side, doc.Number], null);
}
