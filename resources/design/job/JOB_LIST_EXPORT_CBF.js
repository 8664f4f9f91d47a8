function (head, req) {
  /* The colour bar of the row valued "colorbar" as CBF text; the status
     tells the instrument of the job's last scan. */
  var colorbarLib = require('lib/colorbar');
  var exportsLib = require('lib/exports');
  var colorbar = null;
  var status = {};
  var row;
  start({ headers: { 'Content-Type': 'text/plain' } });
  try {
    while ((row = getRow())) {
      if (row.value === 'colorbar' && row.doc) {
        colorbar = row.doc;
      } else if (row.key === 'status' && row.doc) {
        status = row.doc;
      }
    }
    if (!colorbar) {
      throw new Error('No colorbar found');
    }
    colorbarLib.EnsureValid(colorbar);
    send(colorbarLib.CBF_generateHeader(colorbar).concat(colorbarLib.CBF_build(colorbar, status)).join('\n'));
  } catch (e) {
    send(exportsLib.errorLine(e));
  }
}
