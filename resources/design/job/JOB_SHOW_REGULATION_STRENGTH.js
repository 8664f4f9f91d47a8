function (doc, req) {
  /* Command message for the press console: the regulation strength of
     every unit of the press's active unit list. */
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
  var units, i, strength, lines;
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  units = parseInt(doc.perfector_position, 10) ? doc.unit_perfecting : doc.unit_nonperfecting;
  units = isArray(units) ? units : [];
  lines = [
    '<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" xmlns:zq="http://www.zq-velmora.com/schema/velmora"' +
      ' SenderID="Color Measurement System" Version="1.3">',
    '<Command ID="cmd.1" Type="Resource" Time="' + localTime() + '">',
    '<zq:command QDP="BMode" JobManage_Upper="" JobManage_Lower="" JobName="" ArchiveName="">'
  ];
  for (i = 0; i < units.length; i++) {
    strength = units[i] ? units[i].regulation_strength : 0;
    lines.push('<unit' + (i + 1) + ' ColorControl_Adjustment="' + xml(strength || 0) + '">FALSE</unit' +
      (i + 1) + '>');
  }
  lines.push('</zq:command>', '</Command>', '</JMF>');
  return { headers: { 'Content-Type': 'application/xml' }, body: lines.join('\n') };
}
