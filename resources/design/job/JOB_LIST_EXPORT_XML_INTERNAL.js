function (head, req) {
  /* One measured sheet as scanner XML (root ZQ_Scan), the input of the
     conversion to sheet text. Rows: the view "export" with the documents.
     Query flags: override_spots, override_paper, old_date_format, pm_time,
     v1. */
  var exportsLib = require('lib/exports');
  var docs = exportsLib.collectRows(getRow);
  start({ headers: { 'Content-Type': 'application/xml' } });
  try {
    send(exportsLib.scanXml(docs, req.query || {}).join('\n'));
  } catch (e) {
    send(exportsLib.errorLineWithDetails(e));
  }
}
