function (doc) {
  /* Jobs by press, target set and time (yyyy-mm-ddThh:nn:ss, milliseconds
     and zone cut off, so that a window start of the same form selects by
     plain text order); the value is the job's database. */
  var time;
  if (typeof doc.db_name !== 'string' || doc.db_name === '') {
    return;
  }
  time = typeof doc.timestamp === 'string' ? doc.timestamp : '';
  if (/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}/.test(time)) {
    time = time.substring(0, 19);
  }
  emit([doc.press || '', doc.targetset || '', time], doc.db_name);
}
