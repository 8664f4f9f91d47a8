function (doc) {
  if (doc.type === 'processed-measurement') {
    emit(doc.Number, doc.FirstPatch);
  }
}
