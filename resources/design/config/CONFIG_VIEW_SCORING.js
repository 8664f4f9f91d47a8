function (doc) {
  /* Scoring sheets by name. */
  if (doc.type === 'scoring-sheet' && typeof doc.name === 'string' && doc.name !== '') {
    emit(doc.name, null);
  }
}
