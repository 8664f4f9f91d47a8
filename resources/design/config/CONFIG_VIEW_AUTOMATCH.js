function (doc) {
  /* Auto-match settings by name. */
  if (doc.type === 'automatch' && typeof doc.name === 'string' && doc.name !== '') {
    emit(doc.name, null);
  }
}
