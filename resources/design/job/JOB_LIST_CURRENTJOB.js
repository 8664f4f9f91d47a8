function (head, req) {
  /* Job information for the press (JDF JobInfo) from the rows of the
     press, the job status and the target set: the inks of each side's
     units and each unit's ink-zone profile. */
  var sRGB = {
    black: '0.00 0.00 0.00', cyan: '0.00 1.00 1.00', magenta: '1.00 0.00 1.00',
    yellow: '1.00 1.00 0.00', empty: '0.61 0.61 0.61'
  };
  function xml(value) {
    return String(value === undefined || value === null ? '' : value)
      .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&apos;');
  }
  function text(value) {
    return value === undefined || value === null ? '' : String(value);
  }
  function baseName(unit) {
    return text(unit.alias) !== '' ? text(unit.alias) : text(unit.color_name);
  }
  function inkName(unit) {
    var name = baseName(unit);
    if (name === 'empty') {
      return 'DummyColor';
    }
    if (name === 'black' || name === 'cyan' || name === 'magenta' || name === 'yellow') {
      return name.charAt(0).toUpperCase() + name.substring(1);
    }
    return name;
  }
  function build() {
    var press = {};
    var status = {};
    var targetset = {};
    var row, units, split, perfecting, lines, i, keys, name, sides, s, from, to;
    while ((row = getRow())) {
      if (row.id === 'press' && row.doc) {
        press = row.doc;
      } else if (row.id === 'status' && row.doc) {
        status = row.doc;
      } else if (row.id === 'targetset' && row.doc) {
        targetset = row.doc;
      }
    }
    split = parseInt(press.perfector_position, 10) || 0;
    perfecting = split > 0;
    units = perfecting ? press.unit_perfecting : press.unit_nonperfecting;
    units = isArray(units) ? units : [];
    lines = [
      '<JobInfo xmlns="http://www.CIP4.org/JDFSchema_1_1" xmlns:mr="http://www.zq-velmora.com/schema/inkzones"' +
        ' Class="Parameter" Version="1.2" ID="JobInfo" DescriptiveName="' + xml(status.name) +
        '" Name="' + xml(status.name) + '" CurveName="' + xml(targetset.curve_name) + '" Zones="' +
        xml(press.ink_keys ? press.ink_keys.count : '') + '" Perfecting="' + (perfecting ? '1' : '0') + '">',
      '<PrintCondition>'
    ];
    sides = perfecting ? [['Front', 0, Math.min(split, units.length)], ['Back', split, units.length]] :
      [['Front', 0, units.length]];
    for (s = 0; s < sides.length; s++) {
      lines.push('<PrintCondition Side="' + sides[s][0] + '">');
      from = sides[s][1];
      to = sides[s][2];
      for (i = from; i < to; i++) {
        lines.push('<PrintCondition Separation="' + xml(inkName(units[i] || {})) + '" Density=""/>');
      }
      lines.push('</PrintCondition>');
    }
    lines.push('</PrintCondition>');
    lines.push('<InkZoneProfile Class="Parameter" ID="InkZoneProfile" PartIDKeys="Separation"' +
      ' Status="Available">');
    for (i = 0; i < units.length; i++) {
      name = baseName(units[i] || {});
      keys = press.inkkeys && isArray(press.inkkeys[String(i + 1)]) ? press.inkkeys[String(i + 1)] : [];
      lines.push('<InkZoneProfile Separation="' + xml(inkName(units[i] || {})) + '" ZoneSettingsX="' +
        xml(keys.join(' ')) + '" mr:InkSweep="030" sRGB="' +
        (sRGB.hasOwnProperty(name) ? sRGB[name] : '1 0.5 0.25') + '"/>');
    }
    lines.push('</InkZoneProfile>', '</JobInfo>');
    return lines.join('\n');
  }
  start({ headers: { 'Content-Type': 'application/xml' } });
  try {
    send(build());
  } catch (e) {
    send('<Error Message="' + xml(e && e.message ? e.message : e) + '"/>');
  }
}
