function (doc) {
  /* One count per job and press, summed by the grouped query. */
  if (typeof doc.db_name !== 'string' || doc.db_name === '') {
    return;
  }
  emit(typeof doc.press === 'string' ? doc.press : '', 1);
}
