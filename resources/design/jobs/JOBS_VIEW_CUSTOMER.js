function (doc) {
  /* One count per job and customer, summed by the grouped query. */
  if (typeof doc.db_name !== 'string' || doc.db_name === '') {
    return;
  }
  emit(typeof doc.customer === 'string' ? doc.customer : '', 1);
}
