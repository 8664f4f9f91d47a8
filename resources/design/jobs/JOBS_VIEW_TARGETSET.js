function (doc) {
  /* One count per job and targetset, summed by the grouped query. */
  if (typeof doc.db_name !== 'string' || doc.db_name === '') {
    return;
  }
  emit(typeof doc.targetset === 'string' ? doc.targetset : '', 1);
}
