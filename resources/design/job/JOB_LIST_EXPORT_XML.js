function (head, req) {
  /* One measured sheet as a JMF message. Rows: the view "export" with the
     documents, selected by the fixed keys and the sheet's number. */
  var exportsLib = require('lib/exports');
  var docs;
  start({ headers: { 'Content-Type': 'application/xml' } });
  try {
    docs = exportsLib.collectRows(getRow);
    send(exportsLib.measurementAsXML(docs.status, docs.press, docs.oksheet, docs.inktargets, {}, {},
      docs.measurement).join('\n'));
  } catch (e) {
    send(exportsLib.errorLine(e));
  }
}
