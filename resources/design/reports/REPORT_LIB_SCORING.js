function scoringLibrary() {
  /* Library "scoring": the rows of one measured sheet as the report views
     emit them, the grading of one score category over such rows, and the
     job's report document made of the category results. The text is one
     function expression like every script resource; the module body is the
     argument of the call that follows, so it runs when the server loads the
     module and fills "exports". */
}((function (exports) {
  var PROCESS_INKS = ['black', 'cyan', 'magenta', 'yellow'];
  var CMY = ['cyan', 'magenta', 'yellow'];
  var OVERPRINT_PAIRS = { cm: ['cyan', 'magenta'], cy: ['cyan', 'yellow'], my: ['magenta', 'yellow'] };
  var DELTAE_LIKE = ['cmyk_deltae', 'spot_deltae', 'rgb_deltae', 'paper_deltae', 'paper_ab',
    'sheet_consistency', 'gray'];
  var G7_SECTIONS = ['wdl_cmy', 'wdl_k', 'wdl_cmy_max', 'wdl_k_max', 'wdch', 'wdch_max'];
  var G7_DEFAULT = { enabled: false, visible: false, informative: true, values: [4, 3, 0] };
  var DELTAE_DEFAULT = { tolerance: [0, 0], values: [3, 2, 1] };
  var SHEET_CONSISTENCY_DEFAULT = { target: 0, tolerance: [0.05, 0.1] };

  function isList(x) {
    return Object.prototype.toString.call(x) === '[object Array]';
  }

  function isObject(x) {
    return !!x && typeof x === 'object' && !isList(x);
  }

  function has(obj, key) {
    return isObject(obj) && Object.prototype.hasOwnProperty.call(obj, key);
  }

  function num(x) {
    var n = typeof x === 'number' ? x : Number(x);
    return x === null || x === undefined || x === '' || !isFinite(n) ? 0 : n;
  }

  /* Rounds to the nearest integer with halves to the even one, keeping the
     sign of a zero: the same double the program's rounding gives. */
  function roundInteger(x) {
    var r = Math.round(x);
    if (r - x === 0.5 && r % 2 !== 0) {
      r -= 1;
    }
    return r;
  }

  /* value x 10^decimals rounded half to even, divided back. */
  function roundHalfEven(value, decimals) {
    var scale = 1;
    var i;
    if (typeof value !== 'number' || !isFinite(value)) {
      return value;
    }
    if (!decimals || decimals <= 0) {
      return roundInteger(value);
    }
    for (i = 0; i < decimals; i++) {
      scale *= 10;
    }
    return roundInteger(value * scale) / scale;
  }

  function sumOf(values) {
    var s = 0;
    var i;
    for (i = 0; i < values.length; i++) {
      s += values[i];
    }
    return s;
  }

  /* Mean rounded to decimals; 0 without values. */
  function mean(values, decimals) {
    return values.length ? roundHalfEven(sumOf(values) / values.length, decimals) : 0;
  }

  function rootMeanSquare(values, decimals) {
    var s = 0;
    var i;
    if (!values.length) {
      return 0;
    }
    for (i = 0; i < values.length; i++) {
      s += values[i] * values[i];
    }
    return roundHalfEven(Math.sqrt(s / values.length), decimals);
  }

  /* Percent of reached over total, rounded; 0 when there is nothing to reach. */
  function percent(reached, total) {
    var p = roundHalfEven(reached / total * 100, 0);
    return isFinite(p) ? p : 0;
  }

  function scoreColor(scoring, score) {
    var codes = scoring && isList(scoring.color_codes) ? scoring.color_codes : [];
    if (codes.length > 0 && score >= num(codes[0])) {
      return 'success';
    }
    if (codes.length > 1 && score >= num(codes[1])) {
      return 'warn';
    }
    return 'error';
  }

  /* A tolerance array: two values [a, b] are used as [a, b, b]; a missing,
     empty or non-numeric one gives [0, 0, 0]. */
  function toleranceArray(t) {
    var out = [];
    var i;
    if (!isList(t) || !t.length) {
      return [0, 0, 0];
    }
    for (i = 0; i < t.length; i++) {
      if (typeof t[i] !== 'number') {
        return [0, 0, 0];
      }
      out.push(t[i]);
    }
    if (out.length === 2) {
      out.push(out[1]);
    }
    return out;
  }

  function nearlyEqual(a, b) {
    var scale = Math.min(Math.abs(a), Math.abs(b));
    return Math.abs(a - b) <= Math.max(1e-12, 1e-12 * scale);
  }

  /* With target 0 a tier is met at or below the tolerance (equal up to
     1e-12 relative); otherwise within target -/+ tolerance, bounds
     included. */
  function tierMet(v, target, tolerance) {
    if (target === 0) {
      return v <= tolerance || nearlyEqual(v, tolerance);
    }
    return target - tolerance <= v && v <= target + tolerance;
  }

  /* The three-tier grade of v: {scoreTotal, scoreReached, score,
     score_color}. A missing tier reads 0. */
  function grade(scoring, section, tolerances, v, target) {
    var values = section && isList(section.values) ? section.values : [];
    var result = { scoreTotal: num(values[0]), scoreReached: 0, score: 0, score_color: 'error' };
    var i;
    for (i = 0; i < 3; i++) {
      if (tierMet(v, target, i < tolerances.length ? num(tolerances[i]) : 0)) {
        result.scoreReached = num(values[i]);
        break;
      }
    }
    if (result.scoreTotal > 0) {
      result.score = percent(result.scoreReached, result.scoreTotal);
      result.score_color = scoreColor(scoring, result.score);
    }
    return result;
  }

  function totals() {
    return { scoreTotal: 0, scoreReached: 0 };
  }

  function addTotals(into, from) {
    into.scoreTotal += num(from.scoreTotal);
    into.scoreReached += num(from.scoreReached);
  }

  /* Score and colour of summed totals. */
  function scored(scoring, t) {
    var score = percent(t.scoreReached, t.scoreTotal);
    return { score: score, score_color: scoreColor(scoring, score), scoreTotal: t.scoreTotal,
      scoreReached: t.scoreReached };
  }

  function keysInOrder(obj) {
    var keys = [];
    var k;
    for (k in obj) {
      if (Object.prototype.hasOwnProperty.call(obj, k)) {
        keys.push(k);
      }
    }
    keys.sort(function (a, b) {
      var na = Number(a);
      var nb = Number(b);
      if (isFinite(na) && isFinite(nb)) {
        return na - nb;
      }
      return a < b ? -1 : (a > b ? 1 : 0);
    });
    return keys;
  }

  function isNumericKey(k) {
    return /^[0-9]+$/.test(String(k));
  }

  /* ---------- rows of one measured sheet ---------- */

  function lab(p) {
    var l = p.LAB || {};
    return [l.L, l.a, l.b];
  }

  function deltaAb(p) {
    var t = p.TargetLAB || {};
    var l = p.LAB || {};
    var da = num(t.a) - num(l.a);
    var db = num(t.b) - num(l.b);
    return roundHalfEven(Math.sqrt(da * da + db * db), 1);
  }

  function loadSheetRows(doc, req) {
    var score = req && req.query ? String(req.query.score) : '';
    var patches = doc && isList(doc.Patches) ? doc.Patches : [];
    var back = doc && doc.Side === 'Back';
    var F = back ? 0 : doc.Number;
    var B = back ? doc.Number : 0;
    var rows = [];
    var tvis = {};
    var tviOrder = [];
    var i, p, key, value, id;
    function add(k, v) {
      rows.push({ id: doc._id, key: k, value: v });
    }
    for (i = 0; i < patches.length; i++) {
      p = patches[i];
      if (!p || !p.Key) {
        continue;
      }
      key = null;
      value = null;
      switch (score) {
        case 'cmyk_deltae':
        case 'spot_deltae':
          if (p.PatchType === (score === 'cmyk_deltae' ? 'Solid' : 'Spot') && p.UnitNumber) {
            add([p.UnitNumber, p.Key, F, B], [p.Density, p.DeltaE].concat(lab(p)));
          }
          break;
        case 'rgb_deltae':
          if (p.PatchType === 'CM' || p.PatchType === 'CY' || p.PatchType === 'MY') {
            add([p.InkName, p.Key, F, B], [p.Density, p.DeltaE].concat(lab(p)));
          }
          break;
        case 'gray':
          if (p.PatchType === 'Gray') {
            add([p.InkName, p.Key, F, B], [parseInt(p.GrayCode, 10), p.DeltaE].concat(lab(p)));
          }
          break;
        case 'paper_deltae':
        case 'paper_ab':
          if (p.PatchType === 'Paper') {
            add([p.InkName, p.Key, F, B], [p.Density, p.DeltaE].concat(lab(p), [deltaAb(p)]));
          }
          break;
        case 'midtone_spread':
          if (p.PatchType === 'TVI' && p.TVICalculatedValue && CMY.indexOf(p.InkName) >= 0 &&
              (p.TVIPosition === 40 || p.TVIPosition === 50) && p.UnitNumber) {
            add([doc.Number, p.Key, F, B, p.TVIPosition, p.UnitNumber], p.TVICalculatedValue);
          }
          break;
        case 'sheet_consistency':
          if ((p.PatchType === 'Solid' || p.PatchType === 'Spot') && p.UnitNumber) {
            add([p.UnitNumber, p.Key, F, B], [num(p.Density) - num(p.TargetDensity)]);
          }
          break;
        case 'dotgain':
          if (p.PatchType === 'TVI' && p.TVICalculatedValue && p.UnitNumber) {
            id = parseInt(p.UnitNumber, 10) + '/' + parseInt(p.Key, 10);
            if (!tvis[id]) {
              tvis[id] = { key: [parseInt(p.UnitNumber, 10), parseInt(p.Key, 10), F, B],
                value: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0] };
              tviOrder.push(id);
            }
            value = p.TVIPosition / 5 - 1;
            if (value >= 0 && value < 19 && value === Math.floor(value)) {
              tvis[id].value[value] += p.TVICalculatedValue;
            }
          }
          break;
        default:
          break;
      }
    }
    for (i = 0; i < tviOrder.length; i++) {
      add(tvis[tviOrder[i]].key, tvis[tviOrder[i]].value);
    }
    return rows;
  }

  /* ---------- scoring one category ---------- */

  function parseBody(body) {
    return typeof body === 'string' ? JSON.parse(body) : body;
  }

  /* The press's inks on each side. A perfecting press (perfector_position
     > 0) prints the front with the units before that position and the back
     with the others; a press without perfecting prints either side with all
     its units. */
  function inksBySide(press) {
    var pp = num(press.perfector_position);
    var units = pp > 0 ? press.unit_perfecting : press.unit_nonperfecting;
    var sides = { front: [], back: [] };
    var i, name;
    if (!isList(units)) {
      return sides;
    }
    for (i = 0; i < units.length; i++) {
      name = units[i] ? units[i].color_name : '';
      if (pp > 0) {
        (i >= pp ? sides.back : sides.front).push(name);
      } else {
        sides.front.push(name);
        sides.back.push(name);
      }
    }
    return sides;
  }

  function hasAll(list, names) {
    var i;
    for (i = 0; i < names.length; i++) {
      if (list.indexOf(names[i]) < 0) {
        return false;
      }
    }
    return true;
  }

  function Scorer(params, score) {
    var self = this;
    var press = params.press;
    var inktargets = params.inktargets;
    var sides = inksBySide(press);
    var targetKeys = keysInOrder(inktargets);
    var i, code;
    this.params = params;
    this.score = score;
    this.scoring = params.scoring;
    this.status = params.status;
    this.inktargets = inktargets;
    /* unit number -> its list of keys; a press may leave units out */
    this.inkkeys = isObject(press.inkkeys) ? press.inkkeys : {};
    this.cmyOnSide = { front: hasAll(sides.front, CMY), back: hasAll(sides.back, CMY) };
    this.pairOnSide = { front: {}, back: {} };
    this.pairUnits = {};
    for (code in OVERPRINT_PAIRS) {
      if (OVERPRINT_PAIRS.hasOwnProperty(code)) {
        this.pairOnSide.front[code] = hasAll(sides.front, OVERPRINT_PAIRS[code]);
        this.pairOnSide.back[code] = hasAll(sides.back, OVERPRINT_PAIRS[code]);
        this.pairUnits[code] = [];
      }
    }
    this.grayUnits = [];
    for (i = 0; i < targetKeys.length; i++) {
      if (!isNumericKey(targetKeys[i]) || !isObject(inktargets[targetKeys[i]])) {
        continue;
      }
      for (code in OVERPRINT_PAIRS) {
        if (OVERPRINT_PAIRS.hasOwnProperty(code) &&
            OVERPRINT_PAIRS[code].indexOf(inktargets[targetKeys[i]].color_id) >= 0) {
          this.pairUnits[code].push(Number(targetKeys[i]));
        }
      }
      if (CMY.indexOf(inktargets[targetKeys[i]].color_id) >= 0) {
        this.grayUnits.push(Number(targetKeys[i]));
      }
    }
    this.section = has(this.scoring, score) ? this.scoring[score] : DELTAE_DEFAULT;
    this.sheetConsistency = has(this.scoring, 'sheet_consistency_tolerance') ?
      this.scoring.sheet_consistency_tolerance : SHEET_CONSISTENCY_DEFAULT;
    this.colorbars = {
      front: params.automatch || params.colorbar_front || {},
      back: params.automatch || params.colorbar_back || {}
    };
    this.rasterNames = { front: self.namesOf(this.colorbars.front.raster, false),
      back: self.namesOf(this.colorbars.back.raster, false) };
    this.grayNames = { front: self.namesOf(this.colorbars.front.grays, true),
      back: self.namesOf(this.colorbars.back.grays, true) };
    this.result = {};
    this.measurements = {};
    this.midtone = { sheet: null, active: false, units: {}, order: [], values: [], all: [], read: false };
  }

  /* value (or first value of a list) -> lower-case name */
  Scorer.prototype.namesOf = function (map, first) {
    var names = {};
    var k, v;
    if (!isObject(map)) {
      return names;
    }
    for (k in map) {
      if (map.hasOwnProperty(k)) {
        v = first ? (isList(map[k]) ? map[k][0] : undefined) : map[k];
        if (v !== undefined && v !== null && names[String(v)] === undefined) {
          names[String(v)] = k.toLowerCase();
        }
      }
    }
    return names;
  };

  /* A key of a unit is open unless the unit's ink-key list closes it (0);
     a unit without a list or a key beyond it counts as open. */
  Scorer.prototype.keyOpen = function (unit, key) {
    var number = parseInt(unit, 10);
    var list = has(this.inkkeys, String(number)) ? this.inkkeys[String(number)] : null;
    var v;
    if (!isList(list)) {
      return true;
    }
    v = list[parseInt(key, 10) - 1];
    return v === undefined || v === null || Number(v) !== 0;
  };

  Scorer.prototype.startSheet = function (side) {
    var s = this.status;
    return num(s['ok_sheet_number_' + side]) || num(s['production_number_' + side]);
  };

  Scorer.prototype.rowActive = function (row, side) {
    var key = row.key;
    var units, offset, i;
    switch (this.score) {
      case 'cmyk_deltae':
      case 'spot_deltae':
      case 'sheet_consistency':
      case 'dotgain':
        return this.keyOpen(key[0], key[1]);
      case 'rgb_deltae':
        units = this.pairUnits[key[0]];
        if (!this.pairOnSide[side][key[0]] || !units || (units.length !== 2 && units.length !== 4)) {
          return false;
        }
        offset = side === 'back' && units.length === 4 ? 2 : 0;
        return this.keyOpen(units[offset], key[1]) && this.keyOpen(units[offset + 1], key[1]);
      case 'midtone_spread':
        return this.keyOpen(key[5], key[1]);
      case 'gray':
        units = this.grayUnits;
        if (!this.cmyOnSide[side] || (units.length !== 3 && units.length !== 6)) {
          return false;
        }
        offset = side === 'back' && units.length === 6 ? 3 : 0;
        for (i = offset; i < offset + 3; i++) {
          if (!this.keyOpen(units[i], key[1])) {
            return false;
          }
        }
        return true;
      default:
        return true;
    }
  };

  Scorer.prototype.sheetEntry = function (sheet, active) {
    if (!this.measurements[sheet]) {
      this.measurements[sheet] = { active: active, values: {}, totals: 0 };
    }
    return this.measurements[sheet];
  };

  Scorer.prototype.addRow = function (row) {
    var key = row.key;
    var sheet = key[2] || key[3];
    var side = key[2] ? 'front' : 'back';
    var active = sheet >= this.startSheet(side);
    var score = this.score;
    var unit = key[0];
    var v = row.value;
    var entry, target, m, section, name;
    if (!this.rowActive(row, side)) {
      return;
    }
    if (score === 'dotgain') {
      this.addDotgain(unit, sheet, active, side, v);
      return;
    }
    if (score === 'midtone_spread') {
      this.addMidtone(key, sheet, active, v);
      return;
    }
    if (score === 'gray') {
      if (!has(this.inktargets, unit)) {
        return;
      }
      name = this.grayNames[side][String(v[0])];
      section = name && has(this.scoring, name + '_gray') ? this.scoring[name + '_gray'] :
        this.scoring.half_gray;
    }
    target = this.inktargets[unit] || {};
    entry = this.result[unit];
    if (!entry) {
      entry = this.result[unit] = {
        deltaE: [],
        tolerance: score === 'sheet_consistency' ? this.sheetConsistency.tolerance : target.deltae,
        density: [], density_rms: 0, LAB: { L: [], a: [], b: [] },
        score: 0, scoreTotal: 0, scoreReached: 0, ink: target.color_id
      };
    }
    if (score === 'gray') {
      entry.section = section;
    }
    m = this.sheetEntry(sheet, active);
    if (!m.values[unit]) {
      m.values[unit] = [];
    }
    if (score === 'paper_ab') {
      if (active) {
        entry.deltaE.push(num(v[5]));
      }
      m.values[unit].push(num(v[5]));
      return;
    }
    if (score === 'sheet_consistency') {
      if (active) {
        entry.density.push(num(v[0]));
      }
      m.values[unit].push(num(v[0]));
      return;
    }
    if (active) {
      entry.TargetLAB = target.lab_target;
      entry.deltaE.push(num(v[1]));
      if (score !== 'gray') {
        entry.density.push(num(v[0]));
      }
      entry.LAB.L.push(num(v[2]));
      entry.LAB.a.push(num(v[3]));
      entry.LAB.b.push(num(v[4]));
    }
    m.values[unit].push(num(v[1]));
  };

  Scorer.prototype.addDotgain = function (unit, sheet, active, side, values) {
    var i, point, u, m;
    for (i = 0; i < 19; i++) {
      if (!num(values[i])) {
        continue;
      }
      point = (i + 1) * 5;
      u = this.result[unit] || (this.result[unit] = {});
      if (!u[point]) {
        u[point] = { type: this.rasterNames[side][String(point)] || 'half', value: [] };
      }
      if (active) {
        u[point].value.push(values[i]);
      }
      m = this.measurements[sheet] || (this.measurements[sheet] = {});
      m = m[unit] || (m[unit] = {});
      if (!m[point]) {
        m[point] = { active: active, type: u[point].type, values: [] };
      }
      m[point].values.push(values[i]);
    }
  };

  /* Midtone spread of one sheet: per unit the mean of its 50 % values (of
     its 40 % values when there are none); the spread between the lowest and
     the highest unit, 0 unless both are non-zero. */
  function sheetMidtone(units, order) {
    var min, max, i, u, m;
    for (i = 0; i < order.length; i++) {
      u = units[order[i]];
      m = u['50'].length ? mean(u['50'], 2) : (u['40'].length ? mean(u['40'], 2) : 0);
      if (min === undefined || min === 0 || m < min) {
        min = m;
      }
      if (max === undefined || max === 0 || m > max) {
        max = m;
      }
    }
    return min && max ? max - min : 0;
  }

  Scorer.prototype.finishMidtoneSheet = function () {
    var md = this.midtone;
    var value;
    if (md.sheet === null || !md.order.length) {
      return;
    }
    value = sheetMidtone(md.units, md.order);
    md.all.push({ sheet: md.sheet, value: value, active: md.active });
    if (md.active) {
      md.values.push(value);
    }
    md.units = {};
    md.order = [];
  };

  Scorer.prototype.addMidtone = function (key, sheet, active, value) {
    var md = this.midtone;
    var unit = String(key[5]);
    md.read = true;
    if (md.sheet !== sheet) {
      this.finishMidtoneSheet();
      md.sheet = sheet;
      md.active = active;
    }
    if (!md.units[unit]) {
      md.units[unit] = { '40': [], '50': [] };
      md.order.push(unit);
    }
    md.units[unit][String(key[4])].push(num(value));
  };

  Scorer.prototype.finishDeltaE = function () {
    var scoring = this.scoring;
    var result = this.result;
    var sums = { cmyk: totals(), spot: totals() };
    var consistency = this.score === 'sheet_consistency';
    var sections = {};
    var unit, entry, r, compared, tolerances, group, sheet, m, t, v, unitSection, graded;
    for (unit in result) {
      if (!result.hasOwnProperty(unit)) {
        continue;
      }
      entry = result[unit];
      tolerances = toleranceArray(entry.tolerance);
      entry.tolerance = tolerances;
      unitSection = this.score === 'gray' ? entry.section : this.section;
      sections[unit] = unitSection;
      delete entry.section;
      graded = (consistency ? entry.density : entry.deltaE).length > 0;
      entry.deltaE = mean(entry.deltaE, 1);
      entry.density_rms = rootMeanSquare(entry.density, 2);
      entry.density = mean(entry.density, 2);
      entry.LAB = { L: roundHalfEven(mean(entry.LAB.L, 2), 1), a: roundHalfEven(mean(entry.LAB.a, 2), 1),
        b: roundHalfEven(mean(entry.LAB.b, 2), 1) };
      compared = consistency ? entry.density_rms : entry.deltaE;
      /* an entry of inactive sheets only has nothing to grade */
      r = !graded ? null : grade(scoring, unitSection, tolerances, compared, 0);
      if (r) {
        entry.score = r.score;
        entry.score_color = r.score_color;
        entry.scoreTotal = r.scoreTotal;
        entry.scoreReached = r.scoreReached;
      }
      group = PROCESS_INKS.indexOf(entry.ink) >= 0 ? sums.cmyk : sums.spot;
      addTotals(group, entry);
      result[unit] = entry;
    }
    result.cmyk = scored(scoring, sums.cmyk);
    result.spot = scored(scoring, sums.spot);
    for (sheet in this.measurements) {
      if (!this.measurements.hasOwnProperty(sheet)) {
        continue;
      }
      m = this.measurements[sheet];
      t = { values: {}, scoreTotal: 0, scoreReached: 0, activeTotal: 0, activeReached: 0 };
      for (unit in m.values) {
        if (!m.values.hasOwnProperty(unit) || !result[unit]) {
          continue;
        }
        if (consistency) {
          compared = rootMeanSquare(m.values[unit], 2);
          v = roundHalfEven(Math.abs(mean(m.values[unit], 2) - compared), 2);
        } else {
          compared = mean(m.values[unit], 1);
          v = compared;
        }
        r = grade(scoring, sections[unit], result[unit].tolerance, compared, 0);
        t.values[unit] = v;
        t.scoreTotal += r.scoreTotal;
        t.scoreReached += r.scoreReached;
        if (m.active) {
          t.activeTotal += r.scoreTotal;
          t.activeReached += r.scoreReached;
        }
      }
      t.score = percent(t.scoreReached, t.scoreTotal);
      t.score_color = scoreColor(scoring, t.score);
      this.measurements[sheet] = t;
    }
  };

  function dotgainTarget(targets, point) {
    var i;
    if (!isList(targets)) {
      return null;
    }
    for (i = 0; i < targets.length; i++) {
      if (targets[i] && targets[i].point !== undefined && Number(targets[i].point) === point) {
        return targets[i];
      }
    }
    for (i = 0; i < targets.length; i++) {
      if (targets[i] && targets[i].point !== undefined) {
        return null;
      }
    }
    return targets[point / 5 - 1] || null;
  }

  Scorer.prototype.gradeDotgain = function (unit, point, type, value) {
    var scoring = this.scoring;
    var section = has(scoring, type + '_dotgain') ? scoring[type + '_dotgain'] : scoring.half_dotgain;
    var it = this.inktargets[unit];
    var target = dotgainTarget(it && it.dotgain ? it.dotgain.targets : null, point);
    var tolerance = target && isList(target.tolerance) ? target.tolerance : [0, 0, 0];
    return grade(scoring, section, tolerance, value, target ? num(target.target) : 0);
  };

  Scorer.prototype.finishDotgain = function () {
    var scoring = this.scoring;
    var result = this.result;
    var all = totals();
    var types = {};
    var units = [];
    var unit, point, p, r, unitTotal, sheet, m, t, u, value;
    for (unit in result) {
      if (result.hasOwnProperty(unit)) {
        units.push(unit);
      }
    }
    for (u = 0; u < units.length; u++) {
      unit = units[u];
      unitTotal = totals();
      for (point in result[unit]) {
        if (!result[unit].hasOwnProperty(point)) {
          continue;
        }
        p = result[unit][point];
        if (!p.value.length) {
          p.value = 0;
          continue;
        }
        p.value = mean(p.value, 2);
        r = this.gradeDotgain(unit, Number(point), p.type, p.value);
        p.scoreTotal = r.scoreTotal;
        p.scoreReached = r.scoreReached;
        p.score = r.score;
        p.score_color = r.score_color;
        addTotals(unitTotal, r);
        if (!types[p.type]) {
          types[p.type] = totals();
        }
        addTotals(types[p.type], r);
      }
      result[unit].overall = scored(scoring, unitTotal);
      addTotals(all, unitTotal);
    }
    r = scored(scoring, all);
    result.score = units.length ? r.score : 0;
    result.score_color = units.length ? r.score_color : 'error';
    result.types = types;
    for (sheet in this.measurements) {
      if (!this.measurements.hasOwnProperty(sheet)) {
        continue;
      }
      m = this.measurements[sheet];
      t = { scoreReached: 0, scoreTotal: 0, activeReached: 0, activeTotal: 0 };
      for (unit in m) {
        if (!m.hasOwnProperty(unit)) {
          continue;
        }
        for (point in m[unit]) {
          if (!m[unit].hasOwnProperty(point)) {
            continue;
          }
          value = mean(m[unit][point].values, 1);
          r = this.gradeDotgain(unit, Number(point), m[unit][point].type, value);
          t.scoreTotal += r.scoreTotal;
          t.scoreReached += r.scoreReached;
          if (m[unit][point].active) {
            t.activeTotal += r.scoreTotal;
            t.activeReached += r.scoreReached;
          }
        }
      }
      t.score = percent(t.scoreReached, t.scoreTotal);
      t.score_color = scoreColor(scoring, t.score);
      this.measurements[sheet] = t;
    }
  };

  Scorer.prototype.finishMidtone = function () {
    var scoring = this.scoring;
    var md = this.midtone;
    var tolerance = toleranceArray(has(scoring, 'midtone_spread_tolerance') ?
      scoring.midtone_spread_tolerance.tolerance : null);
    var counted = !(this.section && this.section.informative);
    var i, r, value, m;
    this.finishMidtoneSheet();
    if (!md.read) {
      this.result.midtoneSpread = { scoreTotal: 0, scoreReached: 0, score: 0 };
      return;
    }
    value = md.values.length ? sumOf(md.values) / md.values.length : 0;
    r = grade(scoring, this.section, tolerance, value, 0);
    this.result.midtoneSpread = { scoreTotal: r.scoreTotal, scoreReached: r.scoreReached, score: r.score,
      score_color: r.score_color };
    for (i = 0; i < md.all.length; i++) {
      r = grade(scoring, this.section, tolerance, md.all[i].value, 0);
      m = { score: r.score, score_color: r.score_color, scoreTotal: r.scoreTotal, scoreReached: r.scoreReached,
        activeTotal: 0, activeReached: 0, value: roundHalfEven(md.all[i].value, 1) };
      if (md.all[i].active && counted) {
        m.activeTotal = r.scoreTotal;
        m.activeReached = r.scoreReached;
      }
      this.measurements[md.all[i].sheet] = m;
    }
  };

  Scorer.prototype.scoreG7 = function () {
    var scoring = this.scoring;
    var inktargets = this.inktargets;
    var measured = isObject(this.params.g7) ? this.params.g7 : {};
    var g7 = {};
    var i, name, section, source, member;
    for (i = 0; i < G7_SECTIONS.length; i++) {
      name = G7_SECTIONS[i];
      section = has(scoring, name) ? scoring[name] : G7_DEFAULT;
      source = name === 'wdl_k' || name === 'wdl_k_max' ? inktargets.black : inktargets.cmy;
      member = name.replace('_k', '').replace('_cmy', '');
      g7[name] = grade(scoring, section, toleranceArray(source ? source[member] : null), num(measured[name]), 0);
    }
    this.result.g7 = g7;
  };

  function processScoring(notUsed, req, rows) {
    var params, scorer, row, i, score;
    try {
      params = parseBody(req.body);
      if (!isObject(params) || !params.scoring) {
        return { error: 'Missing scoring doc' };
      }
      if (!params.press) {
        return { error: 'Missing press doc' };
      }
      if (!params.status) {
        return { error: 'Missing status doc' };
      }
      if (!params.inktargets) {
        return { error: 'Missing inktargets doc' };
      }
      score = req.query && req.query.score !== undefined ? String(req.query.score) : '';
      scorer = new Scorer(params, score);
      if (isList(rows)) {
        for (i = 0; i < rows.length; i++) {
          scorer.addRow(rows[i]);
        }
      } else if (score !== 'g7') {
        row = getRow();
        while (row) {
          scorer.addRow(row);
          row = getRow();
        }
      }
      if (DELTAE_LIKE.indexOf(score) >= 0) {
        scorer.finishDeltaE();
      } else if (score === 'dotgain') {
        scorer.finishDotgain();
      } else if (score === 'midtone_spread') {
        scorer.finishMidtone();
      } else if (score === 'g7') {
        scorer.scoreG7();
      }
      scorer.result.measurements = scorer.measurements;
      return scorer.result;
    } catch (e) {
      return { error: e && e.message ? e.message : String(e) };
    }
  }

  /* ---------- the job's report ---------- */

  function sectionCounted(scoring, name, informativeOnly) {
    var s = scoring[name];
    if (!isObject(s) || s.informative) {
      return false;
    }
    return informativeOnly ? true : !!s.enabled;
  }

  function g7Section(scoring, name) {
    return has(scoring, name) ? scoring[name] : G7_DEFAULT;
  }

  function generateAggregateResult(doc, req) {
    var input, scoring, k, sheet, i, name, entry, ink, sections, visible, response, shown;
    var job = totals();
    var sheets = {};
    var inks = {};
    var g7Overall = totals();
    var g7Counted = false;
    if (!doc) {
      doc = { _id: 'report' };
    }
    try {
      input = JSON.parse(req.body);
    } catch (e) {
      return [null, JSON.stringify({ error: 'Invalid request body' })];
    }
    if (!isObject(input)) {
      return [null, JSON.stringify({ error: 'Invalid request body' })];
    }
    for (k in input) {
      /* the stored document keeps its own identity and type */
      if (input.hasOwnProperty(k) && k !== '_id' && k !== '_rev' && k !== 'type') {
        doc[k] = input[k];
      }
    }
    if (!input.scoring) {
      return [null, JSON.stringify({ error: 'Missing scoring document' })];
    }
    scoring = input.scoring;

    function sheetsOf(category) {
      var list = input[category] && isObject(input[category].measurements) ? input[category].measurements : {};
      var out = [];
      var s;
      for (s in list) {
        if (list.hasOwnProperty(s)) {
          out.push(s);
        }
      }
      return out;
    }
    function addSheets(measurements) {
      var s;
      for (s in measurements) {
        if (measurements.hasOwnProperty(s)) {
          if (!sheets[s]) {
            sheets[s] = totals();
          }
          sheets[s].scoreTotal += num(measurements[s].activeTotal);
          sheets[s].scoreReached += num(measurements[s].activeReached);
        }
      }
    }

    /* 2. the sheets */
    name = sheetsOf('spots').length ? 'spots' : 'solids';
    sections = sheetsOf(name);
    for (i = 0; i < sections.length; i++) {
      sheets[sections[i]] = totals();
    }

    /* 3. the inks */
    function addInks(category) {
      var c = input[category];
      var u, e, a;
      if (!isObject(c)) {
        return;
      }
      for (u in c) {
        if (!c.hasOwnProperty(u) || !isNumericKey(u) || !isObject(c[u])) {
          continue;
        }
        e = c[u];
        a = inks[e.ink] || (inks[e.ink] = { count: 0, score: 0, deltaE: 0, density: 0, L: 0, a: 0, b: 0,
          TargetLAB: null, consistencyCount: 0, consistency: 0 });
        a.count += 1;
        a.score += num(e.score);
        a.deltaE += num(e.deltaE);
        a.density += num(e.density);
        a.L += num(e.LAB && e.LAB.L);
        a.a += num(e.LAB && e.LAB.a);
        a.b += num(e.LAB && e.LAB.b);
        a.TargetLAB = e.TargetLAB;
      }
    }
    addInks('solids');
    addInks('spots');
    if (isObject(input.sheetConsistency)) {
      for (k in input.sheetConsistency) {
        if (input.sheetConsistency.hasOwnProperty(k) && isNumericKey(k) && isObject(input.sheetConsistency[k])) {
          entry = input.sheetConsistency[k];
          ink = inks[entry.ink] || (inks[entry.ink] = { count: 0, score: 0, deltaE: 0, density: 0, L: 0, a: 0,
            b: 0, TargetLAB: null, consistencyCount: 0, consistency: 0 });
          ink.consistencyCount += 1;
          ink.consistency += num(entry.score);
        }
      }
    }

    /* 4. the counted categories */
    function count(jobTotals, measurements) {
      addTotals(job, jobTotals);
      if (measurements) {
        addSheets(measurements);
      }
    }
    if (sectionCounted(scoring, 'cmyk_deltae')) {
      count(input.solids.cmyk, input.solids.measurements);
    }
    if (sectionCounted(scoring, 'spot_deltae')) {
      count(input.spots.spot, input.spots.measurements);
    }
    if (has(scoring, 'sheet_consistency') && sectionCounted(scoring, 'sheet_consistency')) {
      count(input.sheetConsistency.cmyk, input.sheetConsistency.measurements);
    }
    shown = false;
    sections = ['quarter', 'half', 'triquarter'];
    for (i = 0; i < sections.length; i++) {
      if (sectionCounted(scoring, sections[i] + '_dotgain')) {
        shown = true;
        entry = input.dotgain.types[sections[i]];
        if (entry && num(entry.scoreTotal) !== 0) {
          addTotals(job, entry);
        }
      }
    }
    if (shown) {
      addSheets(input.dotgain.measurements);
    }
    shown = false;
    sections = [['quarter_gray', 'cmy2'], ['half_gray', 'cmy3'], ['triquarter_gray', 'cmy4']];
    for (i = 0; i < sections.length; i++) {
      if (sectionCounted(scoring, sections[i][0], true)) {
        shown = true;
        entry = input.grays[sections[i][1]];
        if (entry && num(entry.scoreTotal) !== 0) {
          addTotals(job, entry);
        }
      }
    }
    if (shown) {
      addSheets(input.grays.measurements);
    }
    for (i = 0; i < G7_SECTIONS.length; i++) {
      entry = g7Section(scoring, G7_SECTIONS[i]);
      if (entry.enabled && !entry.informative) {
        g7Counted = true;
        addTotals(job, input.g7.g7[G7_SECTIONS[i]]);
        addTotals(g7Overall, input.g7.g7[G7_SECTIONS[i]]);
      }
    }
    if (isObject(input.g7)) {
      input.g7.overall = g7Counted ? scored(scoring, g7Overall) :
        { score: 0, score_color: 'error', scoreTotal: 0, scoreReached: 0 };
    }
    if (sectionCounted(scoring, 'rgb_deltae')) {
      count(input.overprints.spot, input.overprints.measurements);
    }
    if (sectionCounted(scoring, 'paper_deltae')) {
      count(input.paper.spot, input.paper.measurements);
    }
    if (sectionCounted(scoring, 'paper_ab')) {
      count(input.paperAB.spot, input.paperAB.measurements);
    }
    if (has(scoring, 'midtone_spread') && input.midtoneSpread && sectionCounted(scoring, 'midtone_spread')) {
      count(input.midtoneSpread.midtoneSpread, input.midtoneSpread.measurements);
    }

    /* 5. paper a*b* joins the paper score */
    if (input.paperAB) {
      if (!isObject(input.paper)) {
        input.paper = doc.paper = {};
      }
      entry = totals();
      addTotals(entry, input.paper.spot || {});
      addTotals(entry, input.paperAB.spot || {});
      input.paper.spot = scored(scoring, entry);
      input.paper.paper = scored(scoring, entry);
      delete input.paperAB;
      delete doc.paperAB;
    }

    /* 6. the job total */
    doc.scoreReached = job.scoreReached;
    doc.scoreTotal = job.scoreTotal;
    doc.total = percent(job.scoreReached, job.scoreTotal);
    doc.total_color = scoreColor(scoring, doc.total);

    /* 7. the sheets */
    doc.measurements = {};
    for (sheet in sheets) {
      if (sheets.hasOwnProperty(sheet)) {
        k = percent(sheets[sheet].scoreReached, sheets[sheet].scoreTotal);
        doc.measurements[sheet] = { score: k, score_color: scoreColor(scoring, k),
          doc: input.measurementsList && input.measurementsList[sheet] ?
            input.measurementsList[sheet] : { n: parseInt(sheet, 10) } };
      }
    }
    delete doc.measurementsList;

    /* 8. the inks */
    doc.inkAverage = {};
    for (name in inks) {
      if (!inks.hasOwnProperty(name)) {
        continue;
      }
      ink = inks[name];
      i = ink.count || 0;
      entry = {
        density: i ? roundHalfEven(ink.density / i, 2) : 0,
        deltaE: i ? roundHalfEven(ink.deltaE / i, 1) : 0,
        LAB: { L: i ? roundHalfEven(ink.L / i, 1) : 0, a: i ? roundHalfEven(ink.a / i, 1) : 0,
          b: i ? roundHalfEven(ink.b / i, 1) : 0 },
        TargetLAB: ink.TargetLAB,
        score: i ? roundHalfEven(ink.score / i, 0) : 0,
        score_consistency: ink.consistencyCount ? roundHalfEven(ink.consistency / ink.consistencyCount, 0) : 0
      };
      entry.score_color = scoreColor(scoring, entry.score);
      entry.score_consistency_color = scoreColor(scoring, entry.score_consistency);
      doc.inkAverage[name] = entry;
    }

    /* 9. what the report shows */
    function isVisible(n) {
      var s = n.indexOf('wd') === 0 ? g7Section(scoring, n) : scoring[n];
      return isObject(s) && !!s.visible;
    }
    visible = {
      cmyk_deltae: isVisible('cmyk_deltae') && !!input.solids && num(input.solids.cmyk && input.solids.cmyk.scoreTotal) > 0,
      spot_deltae: isVisible('spot_deltae') && !!input.spots && num(input.spots.spot && input.spots.spot.scoreTotal) > 0,
      dotgain: isVisible('quarter_dotgain') || isVisible('half_dotgain') || isVisible('triquarter_dotgain'),
      grays: isVisible('quarter_gray') || isVisible('half_gray') || isVisible('triquarter_gray'),
      g7: false,
      overprints: isVisible('rgb_deltae'),
      midtoneSpread: isVisible('midtone_spread'),
      paper: isVisible('paper_deltae') || isVisible('paper_ab'),
      sheet_consistency: isVisible('sheet_consistency')
    };
    for (i = 0; i < G7_SECTIONS.length; i++) {
      visible.g7 = visible.g7 || isVisible(G7_SECTIONS[i]);
    }
    k = 0;
    for (name in visible) {
      if (visible.hasOwnProperty(name) && visible[name] === true) {
        k += 1;
      }
    }
    visible.total = k;
    doc.visible = visible;

    /* 10. when */
    doc.timestamp = new Date().toISOString().substring(0, 19);

    response = JSON.parse(JSON.stringify(doc));
    response.success = true;
    return [doc, JSON.stringify(response)];
  }

  exports.loadSheetRows = loadSheetRows;
  exports.processScoring = processScoring;
  exports.generateAggregateResult = generateAggregateResult;
  exports.roundHalfEven = roundHalfEven;
}(exports)))
