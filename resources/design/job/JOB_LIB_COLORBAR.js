function colorbarLibrary() {
  /* Library "colorbar": default values of a colour bar and its text in the
     CBF colour-bar format. The text is one function expression like every
     script resource; the module body is the argument of the call that
     follows, so it runs when the server loads the module and fills
     "exports". */
}((function (exports) {
  var INK_CODES = ['K', 'C', 'M', 'Y', 'S1', 'S2', 'S3', 'S4', 'S5', 'S6', 'S7', 'S8', 'S9',
    'S10', 'S11', 'S12'];
  var PROCESS_NAMES = ['black', 'cyan', 'magenta', 'yellow'];
  var PROCESS_CODES = ['K', 'C', 'M', 'Y'];
  var DEFAULT_CODES = ['K', 'C', 'M', 'Y', '1', '2', '3', '4', '5', '6', '7', '8', '9', '10',
    '11', '12'];
  var ZONES = ['HighLight', 'Quarter', 'Half', 'TriQuarter', 'Shadow'];
  var GRAY_ZONES = ['HighLight', 'Quarter', 'Half', 'TriQuarter', 'Shadow', 'Solid'];
  var ZONE_LETTERS = { HighLight: 'L', Quarter: 'Q', Half: 'H', TriQuarter: 'T', Shadow: 'D', Solid: 'S' };
  var OVERPRINT_CHANNELS = { CY: [1, 3], CM: [1, 2], MY: [2, 3] };
  var NU_AS_PAPER = ['IntelliTrax', 'IntelliTrax2', 'EasyTrax'];

  function isList(x) {
    return Object.prototype.toString.call(x) === '[object Array]';
  }

  function numberText(x) {
    var n = Number(x);
    return x === null || x === undefined || x === '' || !isFinite(n) ? '0' : String(n);
  }

  function inkCount(colorbar) {
    var n = parseInt(colorbar.inks, 10);
    return Math.min(n > 0 ? n : 4, INK_CODES.length);
  }

  function hasMembers(x) {
    var key;
    if (!x || typeof x !== 'object') {
      return false;
    }
    for (key in x) {
      if (x.hasOwnProperty(key)) {
        return true;
      }
    }
    return false;
  }

  /* Gives a colour bar without grey aims six zero triples. */
  function EnsureValid(colorbar) {
    var i;
    if (!hasMembers(colorbar.grays)) {
      colorbar.grays = {};
      for (i = 0; i < GRAY_ZONES.length; i++) {
        colorbar.grays[GRAY_ZONES[i]] = [0, 0, 0];
      }
    }
    return colorbar;
  }

  /* Assigns every ink of the bar to itself: the process inks to their
     names, the spot codes to spot names S1, S2, ... */
  function SetDefaultAssignments(colorbar) {
    var inks = inkCount(colorbar);
    var i;
    colorbar.spot_order = [];
    for (i = 4; i < inks; i++) {
      colorbar.spot_order.push(INK_CODES[i]);
    }
    colorbar.spot_assignment = [];
    for (i = 0; i < inks; i++) {
      colorbar.spot_assignment.push({
        patch: INK_CODES[i],
        spot: i < PROCESS_NAMES.length ? PROCESS_NAMES[i] : INK_CODES[i]
      });
    }
    return colorbar;
  }

  /* The CBF header lines up to "Strip Start". */
  function CBF_generateHeader(colorbar) {
    var raster = colorbar.raster || {};
    var grays = colorbar.grays || {};
    var firstPatch = parseInt(colorbar.first_patch, 10) || 0;
    var lines = [
      '%$Colorbar File',
      'Name = ' + (colorbar.name === undefined || colorbar.name === null ? '' : colorbar.name),
      'Version = 1',
      'Default Width = ' + numberText(colorbar.patch_width_mm),
      'Patch Height = ' + numberText(colorbar.height_mm),
      'Colorbar Length = ' + numberText(colorbar.length)
    ];
    var i, gray;
    for (i = 0; i < ZONES.length; i++) {
      lines.push(ZONES[i] + ' Raster = ' + numberText(raster[ZONES[i]]));
    }
    for (i = 0; i < GRAY_ZONES.length; i++) {
      gray = isList(grays[GRAY_ZONES[i]]) ? grays[GRAY_ZONES[i]] : [];
      lines.push(GRAY_ZONES[i] + ' Gray = ' + gray.map(numberText).join(' '));
    }
    lines.push('First Patch = ' + (firstPatch === 0 ? 0 : firstPatch - 1));
    lines.push('Strip Start');
    return lines;
  }

  /* Ink codes and solid codes by ink index. With spot assignments, a
     process ink sits under its own letter and a spot under its position in
     the spot order; unassigned positions are "NU". */
  function codeTables(colorbar) {
    var assignments = isList(colorbar.spot_assignment) ? colorbar.spot_assignment : [];
    var inkCodes = [];
    var solidCodes = [];
    var order = ['NU'];
    var i, a, name, position, process, spot;
    if (!assignments.length) {
      for (i = 0; i < DEFAULT_CODES.length; i++) {
        inkCodes.push(DEFAULT_CODES[i]);
        solidCodes.push('S' + DEFAULT_CODES[i]);
      }
      return { ink: inkCodes, solid: solidCodes };
    }
    for (i = 0; i < INK_CODES.length; i++) {
      inkCodes.push('NU');
      solidCodes.push('NU');
    }
    if (isList(colorbar.spot_order) && colorbar.spot_order.length) {
      order = order.concat(colorbar.spot_order.map(String));
    } else {
      for (i = 0; i < assignments.length; i++) {
        name = spotName(assignments[i]);
        if (name !== '' && name !== 'N/A' && PROCESS_NAMES.indexOf(name) < 0 &&
            order.indexOf(name) < 0) {
          order.push(name);
        }
      }
    }
    for (i = 0; i < assignments.length; i++) {
      a = assignments[i] || {};
      position = INK_CODES.indexOf(String(a.patch));
      name = spotName(a);
      if (position < 0) {
        continue;
      }
      process = PROCESS_NAMES.indexOf(name);
      spot = order.indexOf(name);
      if (process >= 0) {
        inkCodes[position] = PROCESS_CODES[process];
        solidCodes[position] = 'S' + PROCESS_CODES[process];
      } else if (name !== '' && name !== 'N/A' && spot > 0) {
        inkCodes[position] = String(spot);
        solidCodes[position] = 'S' + spot;
      }
    }
    return { ink: inkCodes, solid: solidCodes };
  }

  function spotName(assignment) {
    var name = assignment && assignment.spot !== undefined && assignment.spot !== null ?
      String(assignment.spot) : '';
    var cut = name.indexOf('___!');
    return cut >= 0 ? name.substring(0, cut) : name;
  }

  function spotNumber(code) {
    var n = /^[0-9]+$/.test(code) ? parseInt(code, 10) : 0;
    return n >= 1 && n <= 12 ? n : 0;
  }

  /* Overprint code from the codes of its two channels; a spot 1 to 8
     stands in for a process channel. */
  function overprintCode(type, first, second) {
    var letters = [type.charAt(0), type.charAt(1)];
    function stand(code) {
      var n = spotNumber(code);
      return n >= 1 && n <= 8 ? 'X' : code;
    }
    function usable(code) {
      return code === letters[0] || code === letters[1] || code === 'X';
    }
    function isProcess(code) {
      return code === 'C' || code === 'M' || code === 'Y';
    }
    var a = stand(first);
    var b = stand(second);
    if (usable(a) && usable(b) && !(a === b && a !== 'X')) {
      return 'S' + type;
    }
    if (b === 'PW' && isProcess(first)) {
      return 'S' + first;
    }
    if (a === 'PW' && isProcess(second)) {
      return 'S' + second;
    }
    if (b === 'PW' && spotNumber(first)) {
      return 'S' + first;
    }
    if (a === 'PW' && spotNumber(second)) {
      return 'S' + second;
    }
    return 'PW';
  }

  /* One CBF code per patch of the sequence, joined by "|", then
     "Strip End" and a line feed. The instrument of the job's last scan
     (status.last_instrument_used) decides the slur codes and whether an
     unused patch reads as paper. */
  function CBF_build(colorbar, status) {
    var tables = codeTables(colorbar);
    var instrument = status && status.last_instrument_used ? String(status.last_instrument_used) : '';
    var present = {};
    var spotsInCMY = false;
    var sequence = isList(colorbar.sequence) ? colorbar.sequence : [];
    var codes = [];
    var i, code, channels, patch, ink, inkCode, letter, type;
    for (i = 0; i < tables.ink.length; i++) {
      present[tables.ink[i]] = true;
      if (i <= 3 && spotNumber(tables.ink[i])) {
        spotsInCMY = true;
      }
    }
    for (i = 0; i < sequence.length; i++) {
      patch = sequence[i] || {};
      ink = parseInt(patch.ink, 10);
      inkCode = ink >= 0 && ink < tables.ink.length ? tables.ink[ink] : 'NU';
      type = String(patch.patch_type);
      letter = ZONE_LETTERS.hasOwnProperty(patch.definition) ? ZONE_LETTERS[patch.definition] : '';
      if (type === 'Solid' || type === 'Spot') {
        code = ink >= 0 && ink < tables.solid.length ? tables.solid[ink] : 'NU';
      } else if (type === 'TVI') {
        code = inkCode === 'NU' || inkCode === 'PW' || !letter ? 'NU' : letter + inkCode;
      } else if (OVERPRINT_CHANNELS.hasOwnProperty(type)) {
        channels = OVERPRINT_CHANNELS[type];
        code = overprintCode(type, tables.ink[channels[0]], tables.ink[channels[1]]);
      } else if (type === 'Gray') {
        if (!present.C && !present.M && !present.Y && !spotsInCMY) {
          code = 'PW';
        } else if (spotsInCMY) {
          code = letter + 'CMY';
        } else {
          channels = (present.C ? 'C' : '') + (present.M ? 'M' : '') + (present.Y ? 'Y' : '');
          code = letter + (channels.length > 1 ? 'CMY' : channels);
        }
      } else if (type === 'Slur0' || type === 'Slur90') {
        if (inkCode === 'NU' || inkCode === 'PW') {
          code = 'PW';
        } else if (instrument === 'IntelliTrax') {
          code = 'H' + inkCode;
        } else if (spotsInCMY) {
          code = 'S' + inkCode;
        } else {
          /* The CBF reader takes "SH" for a 90-degree slur patch and "SV"
             for a 0-degree one, as the colour-bar files in use are written. */
          code = (type === 'Slur0' ? 'SV' : 'SH') + inkCode;
        }
      } else if (type === 'Paper') {
        code = 'PW';
      } else if (type === 'Trigger' || type === 'Trig') {
        code = 'Trigger';
      } else {
        code = 'NU';
      }
      if (code === 'NU' && NU_AS_PAPER.indexOf(instrument) >= 0) {
        code = 'PW';
      }
      codes.push(code);
    }
    return [codes.join('|'), 'Strip End\n'];
  }

  exports.EnsureValid = EnsureValid;
  exports.SetDefaultAssignments = SetDefaultAssignments;
  exports.CBF_generateHeader = CBF_generateHeader;
  exports.CBF_build = CBF_build;
}(exports)))
