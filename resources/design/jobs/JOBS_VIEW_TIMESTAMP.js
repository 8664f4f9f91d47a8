function (doc) {
  /* Jobs by the time of their first scan; the value is the job's database. */
  if (typeof doc.db_name !== 'string' || doc.db_name === '') {
    return;
  }
  emit(typeof doc.timestamp === 'string' ? doc.timestamp : '', doc.db_name);
}
