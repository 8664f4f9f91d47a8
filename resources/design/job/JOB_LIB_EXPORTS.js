function exportsLibrary() {
  /* Library "exports": one measured sheet of the job as a JMF message, as
     CGATS text, as scanner XML, and the job's colour bar as a press-console
     XML description. The rules every export shares (units of a side, key
     reversal, printing units, a patch's tint text, escaping, the error line)
     live here once. The text is one function expression like every script
     resource; the module body is the argument of the call that follows. */
}((function (exports) {
  var JDF_NS = 'http://www.CIP4.org/JDFSchema_1_1';
  var ZQ_NS = 'http://www.zq-velmora.com/schema/velmora';
  var PROCESS = ['black', 'cyan', 'magenta', 'yellow'];
  /* Tint positions in a separation text: black, cyan, magenta, yellow, then
     the spots. */
  var TINT_INDEX = { black: 0, cyan: 1, magenta: 2, yellow: 3 };
  var OVERPRINT_INKS = { cm: ['cyan', 'magenta'], cy: ['cyan', 'yellow'], my: ['magenta', 'yellow'] };
  var NO_INK_NAMES = ['cm', 'my', 'cy', 'cmy', 'cmy1', 'cmy2', 'cmy3', 'cmy4', 'cmy5', 'paper', 'N/A', ''];
  var ZONES = ['HighLight', 'Quarter', 'Half', 'TriQuarter', 'Shadow'];
  var GRAY_ZONES = ['HighLight', 'Quarter', 'Half', 'TriQuarter', 'Shadow', 'Solid'];
  var OWN_TARGET_INSTRUMENTS = ['Webtech', 'GICS', 'Inline QC Camera'];

  function isList(x) {
    return Object.prototype.toString.call(x) === '[object Array]';
  }

  function text(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  /* A number as text; a missing or unreadable one is "0". */
  function num(value) {
    var n = Number(value);
    return value === undefined || value === null || value === '' || !isFinite(n) ? '0' : String(n);
  }

  /* Query values reach the script either as texts or already parsed. */
  function flag(value) {
    return String(value) === 'true';
  }

  /* An attribute value or element text: & < > and " as references. */
  function xml(value) {
    return text(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;');
  }

  /* A CGATS cell: tabs and line ends would split the table. */
  function cgats(value) {
    return text(value).replace(/[\t\r\n]/g, ' ');
  }

  function attrs(pairs) {
    var out = '';
    var i;
    for (i = 0; i < pairs.length; i += 2) {
      out += ' ' + pairs[i] + '="' + xml(pairs[i + 1]) + '"';
    }
    return out;
  }

  function messageOf(e) {
    return e && e.message !== undefined ? e.message : text(e);
  }

  /* The first line of the failure's stack, "" when it has none. */
  function detailsOf(e) {
    var stack = e && typeof e.stack === 'string' ? e.stack : '';
    return stack.split('\n')[0];
  }

  function errorLine(e) {
    return '<Error Message="' + xml(messageOf(e)) + '"/>';
  }

  function errorLineWithDetails(e) {
    return '<Error' + attrs(['Message', messageOf(e), 'Details', detailsOf(e)]) + '/>';
  }

  function capitalised(name) {
    return name.charAt(0).toUpperCase() + name.substring(1);
  }

  /* Units of one side of the press: {unit, number} with the unit's
     printing-unit number (its place in the press's list, from 1). */
  function sideUnits(press, side) {
    var perfector = parseInt(press && press.perfector_position, 10) || 0;
    var list = perfector ? press.unit_perfecting : press && press.unit_nonperfecting;
    var first = 0;
    var last, i, out = [];
    list = isList(list) ? list : [];
    last = list.length;
    if (perfector) {
      if (side === 'Back') {
        first = perfector;
      } else {
        last = Math.min(perfector, list.length);
      }
    }
    for (i = first; i < last; i++) {
      out.push({ unit: list[i] || {}, number: i + 1 });
    }
    return out;
  }

  /* Printing-unit number by ink name on a side; the first unit of an ink
     counts. */
  function unitNumbersByInk(units) {
    var byInk = {};
    var i, name;
    for (i = 0; i < units.length; i++) {
      name = text(units[i].unit.color_name);
      if (name !== '' && name !== 'empty' && !byInk.hasOwnProperty(name)) {
        byInk[name] = units[i].number;
      }
    }
    return byInk;
  }

  function keysReversed(press, side) {
    var direction = press ? press[side === 'Back' ? 'console_inkkey_direction_back' :
      'console_inkkey_direction_front'] : '';
    return direction === 'highest_key_to_lowest';
  }

  /* The key as the console counts it on the side. */
  function consoleKey(press, side, key) {
    var count = press && press.ink_keys ? parseInt(press.ink_keys.count, 10) || 0 : 0;
    return keysReversed(press, side) ? count - key + 1 : key;
  }

  /* True when the press marks the patch's own key of its unit closed; a
     missing entry counts as open. */
  function keyClosed(press, unit, key) {
    var keys = press && press.inkkeys ? press.inkkeys[String(unit)] : null;
    var k = parseInt(key, 10);
    return isList(keys) && k >= 1 && k <= keys.length && Number(keys[k - 1]) === 0;
  }

  function isOverprint(type) {
    return OVERPRINT_INKS.hasOwnProperty(text(type).toLowerCase());
  }

  /* Tint position of an ink on the side: the process inks by name, a spot
     after them in the order of the side's spot units (the first spot
     position when the side has no unit of it); -1 without an ink. */
  function tintIndex(ink, units) {
    var spots = 0;
    var i, name;
    if (TINT_INDEX.hasOwnProperty(ink)) {
      return TINT_INDEX[ink];
    }
    if (ink === '' || ink === 'N/A') {
      return -1;
    }
    for (i = 0; i < units.length; i++) {
      name = text(units[i].unit.color_name);
      if (name === 'empty' || name === '' || TINT_INDEX.hasOwnProperty(name)) {
        continue;
      }
      if (name === ink) {
        return 4 + spots;
      }
      spots++;
    }
    return 4;
  }

  /* The patch's tint text: its "SeparationCMYK", or, for a sheet read from
     a scan file that carries none, the tints its type and ink stand for
     (black, cyan, magenta, yellow, then spots; at least four). */
  function tintText(patch, units) {
    var stored = text(patch.SeparationCMYK).replace(/^\s+|\s+$/g, '');
    var tints = [0, 0, 0, 0];
    var type = text(patch.PatchType);
    var ink = text(patch.InkName);
    var value, i;
    function put(index, tint) {
      if (index < 0) {
        return;
      }
      while (tints.length <= index) {
        tints.push(0);
      }
      tints[index] = tint;
    }
    if (stored !== '') {
      return stored;
    }
    if (type === 'Solid' || type === 'Spot') {
      put(tintIndex(ink, units), 100);
    } else if (type === 'TVI') {
      put(tintIndex(ink, units), parseInt(patch.TVIPosition, 10) || 0);
    } else if (type === 'Gray') {
      value = parseInt(patch.GrayCode, 10) || 0;
      for (i = 1; i <= 3; i++) {
        put(i, value);
      }
    } else if (isOverprint(type)) {
      put(TINT_INDEX[OVERPRINT_INKS[type.toLowerCase()][0]], 100);
      put(TINT_INDEX[OVERPRINT_INKS[type.toLowerCase()][1]], 100);
    }
    return tints.join(' ');
  }

  function tintNumbers(tints) {
    var parts = tints.split(' ');
    var out = [];
    var i;
    for (i = 0; i < parts.length; i++) {
      if (parts[i] !== '') {
        out.push(parseInt(parts[i], 10) || 0);
      }
    }
    return out;
  }

  /* Printing units of a grey or two-ink overprint patch: the unit numbers
     of its inks, null when one of them is not on the side or the overprint
     is partial (its tints do not add up to 200). */
  function printingUnits(patch, tints, byInk) {
    var type = text(patch.PatchType);
    var inks, numbers, i, sum;
    if (type === 'Gray') {
      inks = ['cyan', 'magenta', 'yellow'];
    } else if (isOverprint(type)) {
      inks = OVERPRINT_INKS[type.toLowerCase()];
      numbers = tintNumbers(tints);
      sum = 0;
      for (i = 0; i < numbers.length; i++) {
        sum += numbers[i];
      }
      if (sum !== 200) {
        return null;
      }
    } else {
      return null;
    }
    numbers = [];
    for (i = 0; i < inks.length; i++) {
      if (!byInk.hasOwnProperty(inks[i])) {
        return null;
      }
      numbers.push(byInk[inks[i]]);
    }
    return numbers;
  }

  /* "ok_sheet_number_front" and "production_number_front", or the pair of
     the back. */
  function sheetNumbers(status, side) {
    var suffix = side === 'Back' ? '_back' : '_front';
    status = status || {};
    return {
      ok: parseInt(status['ok_sheet_number' + suffix], 10) || 0,
      production: parseInt(status['production_number' + suffix], 10) || 0
    };
  }

  /* The OK sheet's density of a unit at a key, "" when there is none. */
  function okSheetDensity(oksheet, unit, key) {
    var density = oksheet && oksheet.density ? oksheet.density[String(unit)] : null;
    var k = parseInt(key, 10);
    if (!isList(density) || !(k >= 1) || k > density.length) {
      return '';
    }
    return density[k - 1] === null || density[k - 1] === undefined ? '' : text(density[k - 1]);
  }

  function inkTargetDensity(inktargets, id) {
    var target = inktargets ? inktargets[String(id)] : null;
    return target && target.density && target.density.target !== undefined &&
      target.density.target !== null ? text(target.density.target) : '';
  }

  function excluded(status, key) {
    var keys = status && isList(status.excluded_keys) ? status.excluded_keys : [];
    var i;
    for (i = 0; i < keys.length; i++) {
      if (String(keys[i]) === String(key)) {
        return true;
      }
    }
    return false;
  }

  /* The documents of the rows of the view "export": press, oksheet, status,
     target set, colour bars by side, the measurement (the last row of one)
     and the ink targets by color_id and by unit number. */
  function collectRows(getRow) {
    var out = { press: {}, oksheet: null, status: {}, targetset: {}, colorbars: {}, measurement: null,
      inktargets: {} };
    var row, doc;
    while ((row = getRow())) {
      doc = row.doc;
      if (!doc) {
        continue;
      }
      if (row.key === 'press') {
        out.press = doc;
      } else if (row.key === 'oksheet') {
        out.oksheet = doc;
      } else if (row.key === 'status') {
        out.status = doc;
      } else if (row.key === 'targetset') {
        out.targetset = doc;
      } else if (row.id === 'colorbar_front' || row.id === 'colorbar_back') {
        out.colorbars[row.id] = doc;
      } else if (row.key === 'ink') {
        out.inktargets[text(doc.color_id)] = doc;
        if (parseInt(doc.unit_number, 10)) {
          out.inktargets[String(parseInt(doc.unit_number, 10))] = doc;
        }
      }
      if (doc.type === 'processed-measurement' || doc.type === 'inline-measurement') {
        out.measurement = doc;
      }
    }
    return out;
  }

  /* ---------- JMF message ---------- */

  function jmfInkName(name) {
    name = text(name);
    if (PROCESS.indexOf(name) >= 0 || name === 'empty') {
      return capitalised(name);
    }
    return NO_INK_NAMES.indexOf(name) >= 0 ? '' : name;
  }

  function targetFilter(name) {
    name = text(name);
    if (PROCESS.indexOf(name) >= 0 || name === 'empty') {
      return capitalised(name);
    }
    return NO_INK_NAMES.indexOf(name) >= 0 ? '' : 'Spectrum';
  }

  function jmfPatchType(type) {
    var codes = { Solid: 'SD', Spot: 'SD', TVI: 'DP', Slur0: 'SD0', Slur90: 'SD90', Paper: 'CAL',
      Gray: 'GB', NU: 'NU', CM: 'CM', CY: 'CY', MY: 'MY' };
    return codes.hasOwnProperty(type) ? codes[type] : '';
  }

  function channelDensity(cmyk, channel) {
    var names = { C: 'C', M: 'M', Y: 'Y', K: 'K', cyan: 'C', magenta: 'M', yellow: 'Y', black: 'K', V: 'K' };
    return names.hasOwnProperty(channel) ? num(cmyk[names[channel]]) : '';
  }

  function triple(value, a, b, c) {
    value = value || {};
    return num(value[a]) + ' ' + num(value[b]) + ' ' + num(value[c]);
  }

  function fieldLine(patch, ctx) {
    var ink = text(patch.InkName);
    var type = text(patch.PatchType);
    var cmyk = patch.CMYK || {};
    var key = parseInt(patch.Key, 10) || 0;
    var density, targetDensity, line;
    if (patch.IsValid !== true || key === 0) {
      return '<DensityMeasuringField' + attrs(['Patch', patch.Number, 'DUD', 'True']) + '/>';
    }
    if (PROCESS.indexOf(ink) >= 0) {
      density = num(cmyk.C) + ' ' + num(cmyk.M) + ' ' + num(cmyk.Y) + ' ' + num(cmyk.K);
    } else if (text(patch.InkChannel) !== '') {
      density = channelDensity(cmyk, text(patch.InkChannel));
    } else if (ink === 'paper') {
      density = num(patch.Density);
    } else {
      density = num(patch.SpectralDensity);
    }
    targetDensity = '';
    if (type === 'Solid' || type === 'Spot') {
      targetDensity = okSheetDensity(ctx.oksheet, patch.UnitNumber, key);
      if (OWN_TARGET_INSTRUMENTS.indexOf(text(ctx.measurement.InstrumentName)) >= 0) {
        targetDensity = text(patch.TargetDensity);
      }
    } else if (type === 'Gray' && ink !== '') {
      targetDensity = inkTargetDensity(ctx.inktargets, ink);
    }
    line = '<DensityMeasuringField' + attrs([
      'Patch', patch.Number,
      'Key', consoleKey(ctx.press, ctx.side, key),
      'PatchType', jmfPatchType(type),
      'Density', density,
      'Lab', triple(patch.LAB, 'L', 'a', 'b'),
      'XYZ', triple(patch.XYZ, 'X', 'Y', 'Z'),
      'LCh', triple(patch.LCH, 'L', 'C', 'h'),
      'Separation', jmfInkName(ink),
      'TargetFilter', targetFilter(ink),
      'RemissionDensitometric', '',
      'RemissionColorimetric', isList(patch.Remission) ? patch.Remission.join(' ') : '',
      'Screen', tintText(patch, ctx.units),
      'Center', '0',
      'TargetDensity', targetDensity,
      'TargetLab', triple(patch.TargetLAB, 'L', 'a', 'b'),
      'TargetColorLab', triple(patch.TargetLAB, 'L', 'a', 'b')
    ]);
    if (keyClosed(ctx.press, patch.UnitNumber, key)) {
      line += ' DUD="True"';
    }
    return line + '/>';
  }

  function measurementAsXML(status, press, oksheet, inktargets, targetset, colorbar, measurement) {
    var m = measurement || {};
    var side = text(m.Side);
    var number = parseInt(m.Number, 10) || 0;
    var numbers = sheetNumbers(status, side);
    var units = sideUnits(press, side);
    var inUse = [];
    var lines, i, u, mode, patches, noDensity, entry, ctx;
    status = status || {};
    press = press || {};
    if (!measurement) {
      throw new Error('No measurement found');
    }
    for (i = 0; i < units.length; i++) {
      u = units[i].unit;
      if (text(u.color_name) !== 'empty' && text(u.color_name) !== 'DummyColor') {
        inUse.push(units[i]);
      }
    }
    if (number === numbers.ok) {
      mode = 'OK-Sheet';
    } else if ((number > numbers.ok && numbers.ok > 0) || (numbers.production > 0 &&
        number >= numbers.production)) {
      mode = 'Print';
    } else {
      mode = 'Makeready';
    }
    lines = [
      '<JMF' + attrs(['xmlns', JDF_NS, 'xmlns:zq', ZQ_NS, 'SenderID', 'Color Measurement System',
        'Version', '1.3']) + '>',
      '<Command' + attrs(['ID', 'cmd.1', 'Type', 'Resource', 'Time', m.Timestamp]) + '>',
      '<ResourceCmdParams' + attrs(['ResourceName', 'PrintCondition', 'JobID', status.name]) + '>',
      '<ColorantControl' + attrs(['ID', 'r0010', 'Class', 'Parameter', 'Status', 'Available',
        'PartIDKeys', 'SignatureName SheetName Side', 'AgentVersion', '2.00W']) + '>',
      '<ColorPool Class="Parameter">'
    ];
    for (i = 0; i < inUse.length; i++) {
      lines.push('<Color' + attrs(['Name', jmfInkName(inUse[i].unit.color_name), 'Class', 'Parameter']) + '/>');
    }
    lines.push('</ColorPool>', '<ColorantControl SignatureName="SignatureName">',
      '<ColorantControl SheetName="SheetName">', '<ColorantControl' + attrs(['Side', side]) + '>',
      '<ColorantOrder>');
    for (i = 0; i < inUse.length; i++) {
      lines.push('<SeparationSpec' + attrs(['Name', jmfInkName(inUse[i].unit.color_name)]) + '/>');
    }
    lines.push('</ColorantOrder>', '</ColorantControl>', '</ColorantControl>', '</ColorantControl>',
      '</ColorantControl>');
    lines.push('<PrintCondition' + attrs(['ID', 'r0001', 'Class', 'Parameter', 'Locked', 'false',
      'Status', 'Available', 'PartIDKeys', 'SignatureName SheetName ' + side + ' Separation', 'Name', '',
      'AgentVersion', '2.00']) + '>');
    lines.push('<ColorMeasurementConditions' + attrs([
      'InstrumentName', m.InstrumentName,
      'Illumination', m.Illuminant,
      'Observer', m.Observer === 'O10' ? '10' : '2',
      'Density_Filter', m.DensityFilter,
      'Density_Polarization_Filter', m.DensityPolarizationFilter === true ? 'Y' : 'N',
      'Density_White_Reference', m.DensityWhiteReference,
      'Colorimetric_Polarization_Filter', m.ColorimetricPolarizationFilter === true ? 'Y' : 'N',
      'Colorimetric_White_Reference', m.ColorimetricWhiteReference,
      'UV_Cut', 'N',
      'Backing', m.Backing,
      'Spectral_Range', '400-700',
      'Spectral_Step', '10'
    ]) + '/>');
    lines.push('<zq:Information ScanDataVersion="2.00"/>');
    lines.push('<zq:VelmoraCalculationParams' + attrs(['PressName', press.name,
      'Zones', press.ink_keys ? press.ink_keys.count : '', 'ZoneWidth', press.ink_keys ? press.ink_keys.width : '',
      'SheetSize', '']) + '/>');
    lines.push('<zq:ZoneDetails' + attrs(['SheetNumber', m.Number, 'Mode', mode, 'AutoTransfer',
      status[side === 'Back' ? 'transfer_active_back' : 'transfer_active_front'] === true ? 'Y' : 'N',
      'WebSpeed', m.WebSpeed]) + '>');
    ctx = {
      press: press, side: side, oksheet: oksheet, inktargets: inktargets || {}, measurement: m, units: units
    };
    patches = isList(m.Patches) ? m.Patches : [];
    for (i = 0; i < patches.length; i++) {
      try {
        lines.push(fieldLine(patches[i] || {}, ctx));
      } catch (e) {
        throw new Error('Problem parsing patch ' + text((patches[i] || {}).Number) + ': ' + messageOf(e));
      }
    }
    lines.push('</zq:ZoneDetails>', '<PrintCondition SignatureName="SignatureName">',
      '<PrintCondition SheetName="SheetName">', '<PrintCondition' + attrs(['Side', side]) + '>');
    noDensity = number === (parseInt(status.ok_sheet_number_front, 10) || 0) ||
      number === (parseInt(status.ok_sheet_number_back, 10) || 0);
    for (i = 0; i < inUse.length; i++) {
      u = inUse[i].unit;
      entry = PROCESS.indexOf(text(u.color_name)) >= 0 ? ['Separation', capitalised(text(u.color_name))] :
        ['Separation', u.color_name];
      if (text(u.alias) !== '') {
        entry.push('Alias', u.alias);
      }
      if (!noDensity) {
        entry.push('Density', inkTargetDensity(inktargets, inUse[i].number));
      }
      lines.push('<PrintCondition' + attrs(entry) + '/>');
    }
    lines.push('</PrintCondition>', '</PrintCondition>', '</PrintCondition>', '</PrintCondition>',
      '</ResourceCmdParams>', '</Command>', '</JMF>');
    return lines;
  }

  /* The JMF message of the show "loop_xml_export": the documents come in the
     request body. */
  function loopXML(doc, req) {
    var body;
    try {
      body = JSON.parse(req && req.body ? req.body : '{}');
      return measurementAsXML(body.status, body.press, body.oksheet, body.inktargets, body.targetset,
        body.colorbar, doc);
    } catch (e) {
      return [errorLine(e)];
    }
  }

  /* ---------- CGATS ---------- */

  function cgatsText(docs, query) {
    var m = docs.measurement;
    var status = docs.status || {};
    var press = docs.press || {};
    var lab = flag(query.lab);
    var remission = flag(query.remission);
    var fields = ['SampleID', 'CMYK_C', 'CMYK_M', 'CMYK_Y', 'CMYK_K'];
    var data = [];
    var units, byInk, patches, i, p, key, tints, numbers, cells, j, type, unit;
    if (!m) {
      throw new Error('No measurement found');
    }
    units = sideUnits(press, text(m.Side));
    byInk = unitNumbersByInk(units);
    if (lab) {
      fields.push('LAB_L', 'LAB_A', 'LAB_B');
    }
    if (remission) {
      for (i = 400; i <= 700; i += 10) {
        fields.push('NM_' + i);
      }
    }
    patches = isList(m.Patches) ? m.Patches : [];
    for (i = 0; i < patches.length; i++) {
      p = patches[i] || {};
      key = parseInt(p.Key, 10) || 0;
      type = text(p.PatchType);
      unit = parseInt(p.UnitNumber, 10) || 0;
      if (p.IsValid !== true || key === 0 || excluded(status, key)) {
        continue;
      }
      tints = tintText(p, units);
      numbers = tintNumbers(tints);
      if (numbers.slice(4).some(function (t) { return t > 0; })) {
        continue;
      }
      if (unit && keyClosed(press, unit, key)) {
        continue;
      }
      if ((type === 'Gray' || isOverprint(type)) && !printingUnits(p, tints, byInk)) {
        continue;
      }
      while (numbers.length < 4) {
        numbers.push(0);
      }
      cells = [cgats(p.Number), numbers[1], numbers[2], numbers[3], numbers[0]];
      if (lab) {
        cells.push(num((p.LAB || {}).L), num((p.LAB || {}).a), num((p.LAB || {}).b));
      }
      if (remission) {
        for (j = 0; j < 31; j++) {
          cells.push(isList(p.Remission) ? num(p.Remission[j]) : '0');
        }
      }
      data.push(cells.join('\t'));
    }
    return [
      cgats(status.name),
      'FILE_DESCRIPTOR\tMeasurement export from VelmoraMove',
      '# Customer ' + (text(status.customer) !== '' ? cgats(status.customer) : '[none]'),
      '# Number ' + cgats(m.Number),
      '# Side ' + cgats(m.Side),
      '# Timestamp ' + cgats(m.Timestamp),
      'NUMBER_OF_FIELDS\t' + fields.length,
      'BEGIN_DATA_FORMAT',
      fields.join('\t'),
      'END_DATA_FORMAT',
      'NUMBER_OF_SETS\t' + data.length,
      'CREATED',
      'BEGIN_DATA'
    ].concat(data, ['END_DATA']).join('\n');
  }

  /* ---------- scanner XML ---------- */

  /* "date time " from an ISO time stamp; month first, and on the 12-hour
     clock, when asked. */
  function scanTimeStamp(timestamp, oldFormat, pmTime) {
    var stamp = text(timestamp);
    var t = stamp.indexOf('T');
    var date = t >= 0 ? stamp.substring(0, t) : stamp;
    var time = t >= 0 ? stamp.substring(t + 1) : '';
    var dot = time.indexOf('.');
    var parts, hour, suffix, rest;
    if (dot >= 0) {
      time = time.substring(0, dot);
    }
    if (!oldFormat) {
      return date + ' ' + time + ' ';
    }
    parts = date.split('-');
    date = parts.length === 3 ? parts[1] + '/' + parts[2] + '/' + parts[0] : date;
    if (!pmTime) {
      return date + ' ' + time + ' ';
    }
    if (time === '') {
      return stamp.substring(0, t >= 0 ? t : stamp.length) + ' ' + time + ' ';
    }
    hour = parseInt(time, 10) || 0;
    rest = time.indexOf(':') >= 0 ? time.substring(time.indexOf(':')) : '';
    suffix = hour > 11 ? 'PM' : 'AM';
    if (hour > 12) {
      time = String(hour - 12) + rest;
    } else if (hour === 0) {
      time = '12' + rest;
    }
    return date + ' ' + time + ' ' + suffix;
  }

  function filterLetter(patch) {
    var letters = { black: 'V', cyan: 'C', magenta: 'M', yellow: 'Y', K: 'V', C: 'C', M: 'M', Y: 'Y' };
    var ink = text(patch.InkName);
    var channel = patch.DominantDensity ? text(patch.DominantDensity.Channel) : '';
    if (PROCESS.indexOf(ink) >= 0) {
      return letters[ink];
    }
    return letters.hasOwnProperty(channel) ? letters[channel] : '';
  }

  function remissionPercent(values) {
    var out = [];
    var i;
    for (i = 0; isList(values) && i < values.length; i++) {
      out.push(String(Math.round(Number(values[i]) * 10000) / 100));
    }
    return out.join(' ');
  }

  function scanPatchLine(p, ctx) {
    var type = text(p.PatchType);
    var key = parseInt(p.Key, 10) || 0;
    var unit = parseInt(p.UnitNumber, 10) || 0;
    var tints = tintText(p, ctx.units);
    var solidLike = type === 'Solid' || type === 'Spot' || type === 'TVI';
    var printingUnit = '';
    var code, units, dud, targetDensity, vcmy, cmyk, sd, lab, lch, tlab, tlch;
    if (solidLike) {
      printingUnit = text(p.UnitNumber);
    } else if (type === 'Gray' || isOverprint(type)) {
      units = printingUnits(p, tints, ctx.byInk);
      printingUnit = units ? units.join(' ') : '0';
    }
    if (type === 'Solid' || type === 'Spot') {
      code = 'SD';
    } else if (type === 'TVI') {
      code = 'DP';
    } else if (type === 'Slur0') {
      code = 'SD0';
    } else if (type === 'Slur90') {
      code = 'SD90';
    } else if (isOverprint(type)) {
      code = sumOf(tintNumbers(tints)) === 200 ? 'Overprint' : 'Unused';
    } else if (type === 'Paper') {
      code = 'CAL';
    } else if (type === 'Gray') {
      code = 'GB';
    } else {
      code = 'Unused';
    }
    if ((code === 'SD' || code === 'DP') && (printingUnit === '0' || printingUnit === '')) {
      code = 'Unused';
    }
    dud = p.IsValid !== true || key === 0 || keyClosed(ctx.press, unit, key) ||
      ((type === 'Gray' || isOverprint(type)) && printingUnit === '0');
    if (solidLike) {
      targetDensity = unit ? okSheetDensity(ctx.oksheet, unit, key) : '';
    } else if ((type === 'Gray' || isOverprint(type)) && text(p.InkName) !== '') {
      targetDensity = inkTargetDensity(ctx.inktargets, p.InkName);
    } else {
      targetDensity = '';
    }
    cmyk = p.CMYK || {};
    vcmy = num(cmyk.K) + ' ' + num(cmyk.C) + ' ' + num(cmyk.M) + ' ' + num(cmyk.Y);
    sd = num(p.SpectralDensity);
    if ((ctx.overrideSpots && (type === 'Solid' || type === 'Spot') && unit && text(p.InkChannel) === '' &&
        PROCESS.indexOf(text(p.InkName)) < 0) || (ctx.overridePaper && type === 'Paper')) {
      vcmy = [sd, sd, sd, sd].join(' ');
    }
    lab = p.LAB || {};
    lch = p.LCH || {};
    tlab = p.TargetLAB || {};
    tlch = p.TargetLCH || {};
    return '<Patch' + attrs([
      'PatchNo', p.Number,
      'Key', consoleKey(ctx.press, ctx.side, key),
      'PrintingUnit', printingUnit,
      'Separation', p.InkName,
      'Filter', solidLike ? filterLetter(p) : '',
      'PatchType', code,
      'DUD', dud ? 'True' : 'False',
      'Screen', tints,
      'Center', p.Position === undefined || p.Position === null || p.Position === '' ? 0 : p.Position,
      'TargetDensity', targetDensity,
      'TargetLabCH', [num(tlab.L), num(tlab.a), num(tlab.b), num(tlch.C), num(tlch.h)].join(' '),
      'DensityVCMY', vcmy,
      'LabCH', [num(lab.L), num(lab.a), num(lab.b), num(lch.C), num(lch.h)].join(' '),
      'RemissionDensitometric', '',
      'RemissionColorimetric', remissionPercent(p.Remission)
    ]) + '/>';
  }

  function sumOf(numbers) {
    var sum = 0;
    var i;
    for (i = 0; i < numbers.length; i++) {
      sum += numbers[i];
    }
    return sum;
  }

  function scanXml(docs, query) {
    var m = docs.measurement;
    var status = docs.status || {};
    var press = docs.press || {};
    var side, units, inUse, numbers, number, mode, colorbar, lines, i, patches, ctx;
    if (!m) {
      throw new Error('No measurement found');
    }
    side = text(m.Side);
    units = sideUnits(press, side);
    inUse = [];
    for (i = 0; i < units.length; i++) {
      if (text(units[i].unit.color_name) !== 'empty') {
        inUse.push(units[i]);
      }
    }
    numbers = sheetNumbers(status, side);
    number = parseInt(m.Number, 10) || 0;
    mode = number === numbers.ok || (number > numbers.ok && numbers.ok > 0) ||
      (numbers.production > 0 && number >= numbers.production) ? 'Production' : 'MakeReady';
    colorbar = docs.colorbars[side === 'Back' ? 'colorbar_back' : 'colorbar_front'] || {};
    lines = [
      '<ZQ_Scan>',
      '<General_Info' + attrs([
        'FileVersion', flag(query.v1) ? '1.00' : '2.00',
        'ProjectName', (docs.targetset || {}).name,
        'JobName', status.name,
        'Customer', text(status.customer) !== '' ? status.customer : '[none]',
        /* The status document keeps the user as "logged_username". */
        'LoggedUser', text(status.logged_username) !== '' ? status.logged_username : '[none]',
        'SheetNumber', m.Number,
        'ScanTimeStamp', scanTimeStamp(m.Timestamp, flag(query.old_date_format), flag(query.pm_time)),
        'Mode', mode,
        'SheetSize', colorbar.length,
        'DenStatus', m.DensityFilter,
        'MinusPaper', m.ColorimetricWhiteReference === 'Paper' || flag(query.override_paper) ? 'YES' : 'NO',
        'Illumination', m.Illuminant,
        'Observer', m.Observer,
        'Polarization', m.ColorimetricPolarizationFilter === true ? 'YES' : 'NO',
        'ScanSide', side
      ]) + '/>',
      '<Press_Info' + attrs([
        'PressName', press.name,
        'KeysNumber', press.ink_keys ? press.ink_keys.count : '',
        'FullUnitsNumber', press.number_of_units,
        'Perfector', press.perfector_position,
        'MesuredUnitsNumber', inUse.length,
        'KeySize', press.ink_keys ? press.ink_keys.width : ''
      ]) + '/>',
      '<Colorbar_Info' + attrs(['NumberOfBars', '1', 'ColorbarName', colorbar.name,
        'Position', text(colorbar.position) !== '' ? colorbar.position : 'Gripper']) + '/>',
      '<Units>'
    ];
    for (i = 0; i < inUse.length; i++) {
      lines.push('<Unit id="' + inUse[i].number + '">' + xml(inUse[i].unit.color_name) + '</Unit>');
    }
    lines.push('</Units>', '<Scan_Info Spectral_Range="400-700" Spectral_Step="10">');
    ctx = {
      press: press, oksheet: docs.oksheet, inktargets: docs.inktargets, units: inUse,
      side: side, byInk: unitNumbersByInk(inUse),
      overrideSpots: flag(query.override_spots), overridePaper: flag(query.override_paper)
    };
    patches = isList(m.Patches) ? m.Patches : [];
    for (i = 0; i < patches.length; i++) {
      if (!excluded(status, (patches[i] || {}).Key)) {
        lines.push(scanPatchLine(patches[i] || {}, ctx));
      }
    }
    lines.push('</Scan_Info>', '</ZQ_Scan>');
    return lines;
  }

  /* ---------- colour-bar XML ---------- */

  function GraphoMetronicColorbar(press, status, inktargets, colorbar) {
    var channels = { 'N/A': 'NU' };
    var lines, filter, raster, grays, assignments, sequence, i, key, target, patch, type, lower, trigger,
      gray, start;
    try {
      press = press || {};
      status = status || {};
      colorbar = colorbar || {};
      for (key in inktargets || {}) {
        if (inktargets.hasOwnProperty(key) && inktargets[key]) {
          target = inktargets[key];
          channels[text(target.color_id)] = text(target.channel) !== '' ? text(target.channel) : 'ERR';
        }
      }
      assignments = isList(colorbar.spot_assignment) ? colorbar.spot_assignment : [];
      filter = [];
      for (i = 0; i < assignments.length; i++) {
        key = text((assignments[i] || {}).spot);
        filter.push(channels.hasOwnProperty(key) ? channels[key] : 'NU');
      }
      raster = colorbar.raster || { HighLight: 0, Quarter: 0, Half: 0, TriQuarter: 0, Shadow: 0 };
      grays = colorbar.grays || {};
      start = [
        'JobId', status.name,
        'StartCounter', status.most_recent_sheet,
        'Name', colorbar.name,
        'Manufacturer', colorbar.creator,
        'Inks', colorbar.inks,
        'Patches', colorbar.patches,
        'PatchWidth', colorbar.patch_width_mm,
        'PatchHeight', colorbar.height_mm,
        'WebWidth', press.web_width,
        'WebPosition', press.web_position,
        'WebThickness', status.paper_thickness === undefined || status.paper_thickness === null ? 0 :
          status.paper_thickness,
        'ColorbarPosition', press.colorbar_position,
        'Filter', filter.join(' ')
      ];
      for (i = 0; i < ZONES.length; i++) {
        start.push(ZONES[i] + 'TVI', num(raster[ZONES[i]]));
      }
      for (i = 0; i < GRAY_ZONES.length; i++) {
        gray = isList(grays[GRAY_ZONES[i]]) ? grays[GRAY_ZONES[i]] : [0, 0, 0];
        start.push(GRAY_ZONES[i] + 'Gray', gray.map(num).join(' '));
      }
      lines = ['<Colorbar' + attrs(start) + ' >'];
      sequence = isList(colorbar.sequence) ? colorbar.sequence : [];
      for (i = 0; i < sequence.length; i++) {
        patch = sequence[i] || {};
        type = text(patch.patch_type);
        lower = type.toLowerCase();
        trigger = type === 'Trig' || type === 'Trigger';
        if (type === 'Solid' || type === 'Spot') {
          type = 'Solid';
        } else if (type === 'Gray') {
          type = 'BAL';
        } else if (lower === 'cm' || lower === 'my' || lower === 'cy' || lower === 'cmy') {
          type = 'Overprint';
        } else if (trigger) {
          type = 'Trigger';
        } else if (type !== 'NU' && type !== 'Paper' && type !== 'TVI') {
          type = '';
        }
        lines.push('<Patch' + attrs([
          'Nr', i + 1,
          'Width', trigger ? colorbar.trigger_width : colorbar.patch_width_mm,
          'Type', type,
          'Separation', (trigger ? [45, 0, 0, 0] : isList(patch.separation) ? patch.separation : []).map(num)
            .join(' ')
        ]) + '/>');
      }
      lines.push('</Colorbar>');
      return lines;
    } catch (e) {
      return [errorLine(e)];
    }
  }

  exports.loopXML = loopXML;
  exports.measurementAsXML = measurementAsXML;
  exports.GraphoMetronicColorbar = GraphoMetronicColorbar;
  exports.collectRows = collectRows;
  exports.cgatsText = cgatsText;
  exports.scanXml = scanXml;
  exports.scanTimeStamp = scanTimeStamp;
  exports.errorLine = errorLine;
  exports.errorLineWithDetails = errorLineWithDetails;
  exports.xml = xml;
}(exports)))
