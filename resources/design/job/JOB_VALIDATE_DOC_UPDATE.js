function (newDoc, oldDoc, userCtx, secObj) {
  /* Measurements must name their side; a processed measurement must carry an
     ISO 8601 date-time: yyyy-mm-dd with optional separators, optionally the
     time of day hh:mm[:ss[.mmm]] and a zone designator. A deletion is always
     allowed. */
  var dateTime = new RegExp('^\\d{4}-?(0[1-9]|1[0-2])-?(0[1-9]|[12]\\d|3[01])' +
    '([T ]?([01]\\d|2[0-3]):?[0-5]\\d(:?[0-5]\\d(\\.\\d{3})?)?(Z|[+\\-]([01]\\d|2[0-3]):?[0-5]\\d)?)?$');
  if (newDoc._deleted === true) {
    return;
  }
  if (newDoc.type !== 'raw-measurement' && newDoc.type !== 'processed-measurement') {
    return;
  }
  if (newDoc.Side !== 'Front' && newDoc.Side !== 'Back') {
    throw ({ forbidden: 'Measurement side must be either Front or Back' });
  }
  if (newDoc.type === 'processed-measurement' &&
      (typeof newDoc.Timestamp !== 'string' || !dateTime.test(newDoc.Timestamp))) {
    throw ({ forbidden: 'Invalid datetime value. Use ISO 8601 format.' });
  }
}
