function (doc) {
  /* Presses by name. */
  if (doc.type === 'press' && typeof doc.name === 'string' && doc.name !== '') {
    emit(doc.name, null);
  }
}
