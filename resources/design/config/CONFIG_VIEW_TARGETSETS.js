function (doc) {
  /* Target sets (process and spot) by name. */
  if ((doc.type === 'targetset' || doc.type === 'spot-targetset') && typeof doc.name === 'string' &&
      doc.name !== '') {
    emit(doc.name, null);
  }
}
