function (head, req) {
  /* One measured sheet as a CGATS table of tints, with CIELAB ("lab") and
     reflectances ("remission") when asked. Rows: the view "export" with the
     documents, selected by the fixed keys and the sheet's number. */
  var exportsLib = require('lib/exports');
  start({ headers: { 'Content-Type': 'text/plain' } });
  try {
    send(exportsLib.cgatsText(exportsLib.collectRows(getRow), req.query || {}));
  } catch (e) {
    send('# ' + exportsLib.errorLineWithDetails(e));
  }
}
