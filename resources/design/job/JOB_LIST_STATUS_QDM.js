function (head, req) {
  /* Print state of the job for the press console, from the rows of the
     press and the job status: per side "MakeReady" or "Print" and which
     density targets apply; the back stays empty on a press that does not
     perfect. */
  function two(n) {
    return (n < 10 ? '0' : '') + n;
  }
  function localTime() {
    var d = new Date();
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + 'T' +
      two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  }
  function xml(value) {
    return String(value === undefined || value === null ? '' : value)
      .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&apos;');
  }
  function positive(value) {
    return Number(value) > 0;
  }
  function build() {
    var press = {};
    var status = {};
    var row, back, upper, lower, targetUpper, targetLower;
    while ((row = getRow())) {
      if (row.id === 'press' && row.doc) {
        press = row.doc;
      } else if (row.id === 'status' && row.doc) {
        status = row.doc;
      }
    }
    back = positive(press.perfector_position);
    upper = positive(status.ok_sheet_number_front) || positive(status.production_number_front) ?
      'Print' : 'MakeReady';
    targetUpper = positive(status.ok_sheet_number_front) ? 'OK_Sheet' : 'OneTargetPerUnit';
    lower = '';
    targetLower = '';
    if (back) {
      lower = positive(status.ok_sheet_number_back) || positive(status.production_number_back) ?
        'Print' : 'MakeReady';
      targetLower = positive(status.ok_sheet_number_back) ? 'OK_Sheet' : 'OneTargetPerUnit';
    }
    return [
      '<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" xmlns:zq="http://www.zq-velmora.com/schema/velmora"' +
        ' SenderID="QDM" Version="1.3">',
      '<Command ID="cmd.1" Type="Resource" Time="' + localTime() + '">',
      '<zq:command QDP_Upper="' + upper + '" QDP_Lower="' + lower + '" TargetDensity_Upper="' +
        targetUpper + '" TargetDensity_Lower="' + targetLower + '" ActiveSide=""/>',
      '</Command>',
      '</JMF>'
    ].join('\n');
  }
  start({ headers: { 'Content-Type': 'application/xml' } });
  try {
    send(build());
  } catch (e) {
    send('<Error Message="' + xml(e && e.message ? e.message : e) + '"/>');
  }
}
