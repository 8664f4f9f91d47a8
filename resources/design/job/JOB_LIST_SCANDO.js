function (head, req) {
  /* Scan command for the scanner: the colour bar of one side with the inks
     of that side's units. Rows: the row valued "colorbar" (its document is
     the side's colour bar), the row of the press and the "ink" rows of the
     ink targets on units. Query: scanmode (default "M0"); prepare, when
     present, only prepares the scan. */
  var processNames = ['black', 'cyan', 'magenta', 'yellow', 'empty'];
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
  function text(value) {
    return value === undefined || value === null ? '' : String(value);
  }
  function zeros() {
    var list = [];
    var i;
    for (i = 0; i < 31; i++) {
      list.push('0');
    }
    return list.join(' ');
  }
  function oneDecimal(value) {
    var n = Number(value);
    return (isFinite(n) ? n : 0).toFixed(1);
  }
  function build(query) {
    var colorbar = null;
    var press = null;
    var inks = {};
    var row, units, first, last, side, file, lines, i, unit, name, ink, remission, scan, custom;
    while ((row = getRow())) {
      if (row.value === 'colorbar' && row.doc) {
        colorbar = row.doc;
      } else if (row.id === 'press' && row.doc) {
        press = row.doc;
      } else if (row.key === 'ink' && row.doc && parseInt(row.doc.unit_number, 10) > 0) {
        inks[String(parseInt(row.doc.unit_number, 10))] = row.doc;
      }
    }
    if (!colorbar) {
      throw new Error('No colorbar found');
    }
    if (!press) {
      throw new Error('No press found');
    }
    side = colorbar._id === 'colorbar_back' ? 'Back' : 'Front';
    file = side === 'Back' ? 'currentb.cbf' : 'currentf.cbf';
    first = parseInt(press.perfector_position, 10) || 0;
    units = first ? press.unit_perfecting : press.unit_nonperfecting;
    units = isArray(units) ? units : [];
    if (side === 'Front') {
      last = first ? Math.min(first, units.length) : units.length;
      first = 0;
    } else {
      last = units.length;
    }
    lines = [
      '<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" xmlns:zq="http://www.zq-velmora.com/schema/velmora"' +
        ' SenderID="Color Measurement System" Version="1.3">',
      '<ColorControlStrip ID="r0052" Class="Parameter" Status="Available" DescriptiveName="' + file +
        '" StripType="' + file + '" Center="" Size="' + xml('[' + text(colorbar.length) + '000 0]') + '"/>',
      '<Command ID="cmd.1" Type="Resource" Time="' + localTime() + '">',
      '<zq:measurementtype Mode="ColorBar" Length="' + xml(colorbar.length) + '" ColorbarHeight="' +
        xml(colorbar.height_mm) + '" Side="' + side + '" ReverseScan="Off">',
      '<ColorantOrder>'
    ];
    for (i = first; i < last; i++) {
      unit = units[i] || {};
      name = text(unit.alias) !== '' ? text(unit.alias) : text(unit.color_name);
      name = name.replace(/ /g, '');
      if (processNames.indexOf(name) >= 0) {
        remission = zeros();
        name = name.charAt(0).toUpperCase() + name.substring(1);
      } else {
        ink = inks[String(i + 1)];
        remission = ink && ink.spectrum && isArray(ink.spectrum.colorimetric) ?
          ink.spectrum.colorimetric.join(' ') : zeros();
        name = name.toUpperCase();
      }
      lines.push('<SeparationSpec Name="' + xml(name) + '" Remission="' + xml(remission) + '"/>');
    }
    lines.push('</ColorantOrder>', '</zq:measurementtype>');
    scan = '<zq:scanrequest Value="' + (query.hasOwnProperty('prepare') ? '0' : '1') + '" ScanMode="' +
      xml(query.scanmode === undefined || query.scanmode === null ? 'M0' : query.scanmode) + '"';
    custom = colorbar.custom_position || {};
    if (custom.enabled === true) {
      scan += ' X1="' + oneDecimal(custom.x1) + '" X2="' + oneDecimal(custom.x2) + '" Y1="' +
        oneDecimal(custom.y1) + '" Y2="' + oneDecimal(custom.y2) + '"';
    }
    lines.push(scan + '/>', '</Command>', '</JMF>');
    return lines.join('\n');
  }
  start({ headers: { 'Content-Type': 'application/xml' } });
  try {
    send(build(req.query || {}));
  } catch (e) {
    send('<Error Message="' + xml(e && e.message ? e.message : e) + '"/>');
  }
}
