function (doc, req) {
  /* Command message for the press console: the on/off state of every ink
     key of the press, one element per unit of its key table. */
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
  var inkkeys, unit, keys, lines;
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  inkkeys = doc.inkkeys && typeof doc.inkkeys === 'object' ? doc.inkkeys : {};
  lines = [
    '<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" xmlns:zq="http://www.zq-velmora.com/schema/velmora"' +
      ' SenderID="Color Measurement System" Version="1.3">',
    '<Command ID="cmd.1" Type="Resource" Time="' + localTime() + '">',
    '<zq:command QDP="KeyStatusChanged" JobManage_Upper="" JobManage_Lower="" JobName=""' +
      ' ArchiveName="">'
  ];
  for (unit in inkkeys) {
    if (inkkeys.hasOwnProperty(unit)) {
      keys = isArray(inkkeys[unit]) ? inkkeys[unit] : [];
      /* Unit names become element names: only plain unit numbers are
         written. */
      if (/^[0-9]+$/.test(unit)) {
        lines.push('<unit' + unit + ' KeyStatus="' + xml(keys.join(' ')) + '"/>');
      }
    }
  }
  lines.push('</zq:command>', '</Command>', '</JMF>');
  return { headers: { 'Content-Type': 'application/xml' }, body: lines.join('\n') };
}
