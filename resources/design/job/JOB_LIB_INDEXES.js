function indexesLibrary() {
  /* Library "indexes": per-key and per-unit figures of one measurement
     document for the shows of the job design document. The text is one
     function expression like every script resource; the module body is the
     argument of the call that follows, so it runs when the server loads the
     module and fills "exports". */
}((function (exports) {
  var OVERPRINTS = ['my', 'cy', 'cm'];
  var KEYED_INSTRUMENTS = ['Webtech', 'GICS', 'Inline QC Camera'];

  function isList(x) {
    return Object.prototype.toString.call(x) === '[object Array]';
  }

  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }

  function r2(x) {
    return Math.round(x * 100) / 100;
  }

  function patchesOf(doc) {
    return doc && isList(doc.Patches) ? doc.Patches : [];
  }

  function keyCountOf(doc) {
    return parseInt(doc.PressKeys, 10) || 0;
  }

  /* Array position of a patch's ink key (Key - 1), or -1 when the key lies
     outside the sheet's keys. */
  function keyIndex(doc, patch) {
    var k = parseInt(patch.Key, 10);
    return k >= 1 && k <= keyCountOf(doc) ? k - 1 : -1;
  }

  function emptyRow(doc) {
    var row = [];
    var k;
    for (k = 0; k < keyCountOf(doc); k++) {
      row.push(null);
    }
    return row;
  }

  function isSolid(patch) {
    return patch.PatchType === 'Solid' || patch.PatchType === 'Spot';
  }

  /* Average of the numbers of a list, with the count taken as at least 1. */
  function averageOf(values) {
    var sum = 0;
    var count = 0;
    var i;
    for (i = 0; i < values.length; i++) {
      if (isNumber(values[i])) {
        sum += values[i];
        count++;
      }
    }
    return { sum: sum, count: count, avg: r2(sum / Math.max(count, 1)) };
  }

  /* Groups the patches that pass the filter by the text the grouping gives,
     keeping the order in which the groups first appear. */
  function groupBy(doc, filter, grouping) {
    var groups = {};
    var order = [];
    var patches = patchesOf(doc);
    var i, p, id;
    for (i = 0; i < patches.length; i++) {
      p = patches[i];
      if (!p || !filter(p)) {
        continue;
      }
      id = String(grouping(p));
      if (!groups.hasOwnProperty(id)) {
        groups[id] = [];
        order.push(id);
      }
      groups[id].push(p);
    }
    return { groups: groups, order: order };
  }

  function byNumber(a, b) {
    return Number(a) - Number(b);
  }

  function valueOf(patch, key) {
    if (key === 'DensityBestMatchDiff') {
      return patch.DensityBestMatch - patch.Density;
    }
    if (key === 'SccaDensityBestMatchDiff') {
      return patch.SccaDensityBestMatch - patch.Density;
    }
    return patch[key];
  }

  /* Per unit of the solid and spot patches, ascending: the field's values by
     ink key. An unstable patch shows its value negated; the average is taken
     over the measured values. */
  function parseByUnitAndKey(doc, key) {
    var grouped = groupBy(doc, isSolid, function (p) { return p.UnitNumber; });
    var units = grouped.order.slice().sort(byNumber);
    var withTargets = key === 'Density' &&
      KEYED_INSTRUMENTS.indexOf(doc.InstrumentName) >= 0;
    var rows = [];
    var i, j, p, k, value, values, measured, targets, patches;
    for (i = 0; i < units.length; i++) {
      patches = grouped.groups[units[i]];
      values = emptyRow(doc);
      measured = emptyRow(doc);
      targets = withTargets ? emptyRow(doc) : [];
      for (j = 0; j < patches.length; j++) {
        p = patches[j];
        k = keyIndex(doc, p);
        if (k < 0) {
          continue;
        }
        value = valueOf(p, key);
        measured[k] = isNumber(value) ? value : null;
        values[k] = isNumber(value) && p.ExceptionMessage === 'Unstable patch' ? -value : measured[k];
        if (withTargets) {
          targets[k] = isNumber(p.TargetDensity) ? p.TargetDensity : null;
        }
      }
      rows.push({
        id: doc._id,
        key: [doc.Number, patches[0].UnitNumber],
        value: values,
        targets: targets,
        avg: averageOf(measured).avg
      });
    }
    return rows;
  }

  /* Per overprint "my", "cy", "cm" that the sheet has: DeltaE and the
     substrate-corrected DeltaE by ink key with their averages. */
  function parseOverprintsByUnit(doc) {
    var grouped = groupBy(doc, function (p) {
      return OVERPRINTS.indexOf(p.InkName) >= 0;
    }, function (p) { return p.InkName; });
    var rows = [];
    var i, j, k, p, ink, value, scca;
    for (i = 0; i < OVERPRINTS.length; i++) {
      ink = OVERPRINTS[i];
      if (!grouped.groups.hasOwnProperty(ink)) {
        continue;
      }
      value = emptyRow(doc);
      scca = emptyRow(doc);
      for (j = 0; j < grouped.groups[ink].length; j++) {
        p = grouped.groups[ink][j];
        k = keyIndex(doc, p);
        if (k >= 0) {
          value[k] = isNumber(p.DeltaE) ? p.DeltaE : null;
          scca[k] = isNumber(p.SccaDeltaE) ? p.SccaDeltaE : null;
        }
      }
      rows.push({
        id: doc._id,
        key: [doc.Number, ink],
        value: value,
        value_scca: scca,
        avg: averageOf(value).avg,
        avg_scca: averageOf(scca).avg
      });
    }
    return rows;
  }

  /* The paper patches by ink key: DeltaE (negated for a patch that was not
     evaluated, which the average leaves out), the a*b* distance from the
     target and L*, with plain averages and counts. */
  function parsePaper(doc) {
    var result = {
      delta_e: emptyRow(doc), delta_ab: emptyRow(doc), L: emptyRow(doc),
      delta_e_avg: 0, delta_ab_avg: 0, L_avg: 0,
      delta_e_count: 0, delta_ab_count: 0, L_count: 0
    };
    var sums = { delta_e: 0, delta_ab: 0, L: 0 };
    var patches = patchesOf(doc);
    var i, k, p, lab, target, da, db;
    for (i = 0; i < patches.length; i++) {
      p = patches[i];
      if (!p || p.PatchType !== 'Paper') {
        continue;
      }
      k = keyIndex(doc, p);
      if (k < 0) {
        continue;
      }
      if (isNumber(p.DeltaE)) {
        if (p.IsValid === false) {
          result.delta_e[k] = -p.DeltaE;
        } else {
          result.delta_e[k] = p.DeltaE;
          sums.delta_e += p.DeltaE;
          result.delta_e_count++;
        }
      }
      lab = p.LAB || {};
      target = p.TargetLAB || {};
      if (isNumber(lab.L)) {
        result.L[k] = lab.L;
        sums.L += lab.L;
        result.L_count++;
      }
      if (isNumber(lab.a) && isNumber(lab.b) && isNumber(target.a) && isNumber(target.b)) {
        da = lab.a - target.a;
        db = lab.b - target.b;
        result.delta_ab[k] = r2(Math.sqrt(da * da + db * db));
        sums.delta_ab += result.delta_ab[k];
        result.delta_ab_count++;
      }
    }
    if (result.delta_e_count) {
      result.delta_e_avg = sums.delta_e / result.delta_e_count;
    }
    if (result.delta_ab_count) {
      result.delta_ab_avg = sums.delta_ab / result.delta_ab_count;
    }
    if (result.L_count) {
      result.L_avg = sums.L / result.L_count;
    }
    return result;
  }

  /* Keys switched off on the press sent in the request body ("press" with
     its per-unit "inkkeys" table); a missing or unreadable body switches
     none off. */
  function disabledKeys(req) {
    var body = null;
    try {
      body = JSON.parse(req && typeof req.body === 'string' ? req.body : 'null');
    } catch (e) {
      body = null;
    }
    var inkkeys = body && body.press && body.press.inkkeys;
    return function (unit, key) {
      var keys = inkkeys && typeof inkkeys === 'object' ? inkkeys[String(unit)] : null;
      var entry = isList(keys) ? keys[key - 1] : null;
      return entry === 0 || entry === '0';
    };
  }

  /* Per unit (ascending as text) and tint of the tone value patches: the
     tone value increase by ink key with average, minimum and maximum over
     the measured keys that are switched on. */
  function parseDotgain(doc, req) {
    var isDisabled = disabledKeys(req);
    var grouped = groupBy(doc, function (p) { return p.PatchType === 'TVI'; },
      function (p) { return p.UnitNumber; });
    var units = grouped.order.slice().sort();
    var rows = [];
    var i, j, t, k, p, byTint, tints, tint, stats, value, row;
    for (i = 0; i < units.length; i++) {
      byTint = {};
      tints = [];
      for (j = 0; j < grouped.groups[units[i]].length; j++) {
        p = grouped.groups[units[i]][j];
        tint = String(p.TVIPosition);
        if (!byTint.hasOwnProperty(tint)) {
          byTint[tint] = [];
          tints.push(tint);
        }
        byTint[tint].push(p);
      }
      tints.sort(byNumber);
      for (t = 0; t < tints.length; t++) {
        row = emptyRow(doc);
        stats = { sum: 0, count: 0, min: 9999, max: 0 };
        for (j = 0; j < byTint[tints[t]].length; j++) {
          p = byTint[tints[t]][j];
          k = keyIndex(doc, p);
          if (k < 0) {
            continue;
          }
          value = isNumber(p.TVICalculatedValue) ? p.TVICalculatedValue : null;
          row[k] = value;
          if (value !== null && value !== 0 && !isDisabled(p.UnitNumber, k + 1)) {
            stats.sum += value;
            stats.count++;
            stats.min = Math.min(stats.min, value);
            stats.max = Math.max(stats.max, value);
          }
        }
        p = byTint[tints[t]][0];
        rows.push({
          key: [doc.Number, p.UnitNumber, p.TVIPosition],
          value: row,
          avg: stats.count ? r2(stats.sum / stats.count) : 0,
          min: stats.min,
          max: stats.max
        });
      }
    }
    return rows;
  }

  /* Grey codes read as numbers where they are numbers; numbers sort before
     texts. */
  function grayCodeOf(code) {
    var n = parseInt(code, 10);
    return isNaN(n) ? String(code) : n;
  }

  function compareGrayCodes(a, b) {
    var x = grayCodeOf(a);
    var y = grayCodeOf(b);
    if (typeof x !== typeof y) {
      return typeof x === 'number' ? -1 : 1;
    }
    if (x === y) {
      return 0;
    }
    return x < y ? -1 : 1;
  }

  /* Per grey code of the grey patches, ascending: DeltaE and the CMYK
     densities by ink key. */
  function parseGrays(doc) {
    var grouped = groupBy(doc, function (p) {
      return p.PatchType === 'Gray' && p.GrayCode !== undefined && p.GrayCode !== null &&
        p.GrayCode !== '';
    }, function (p) { return p.GrayCode; });
    var codes = grouped.order.slice().sort(compareGrayCodes);
    var rows = [];
    var i, j, k, p, deltaE, density;
    for (i = 0; i < codes.length; i++) {
      deltaE = emptyRow(doc);
      density = emptyRow(doc);
      for (j = 0; j < grouped.groups[codes[i]].length; j++) {
        p = grouped.groups[codes[i]][j];
        k = keyIndex(doc, p);
        if (k >= 0) {
          deltaE[k] = isNumber(p.DeltaE) ? p.DeltaE : null;
          density[k] = p.CMYK || null;
        }
      }
      p = grouped.groups[codes[i]][0];
      rows.push({
        key: [doc.Number, grayCodeOf(p.GrayCode), p.InkName],
        delta_e: deltaE,
        density: density
      });
    }
    return rows;
  }

  /* Per unit (as text) the average of a field over the solid and spot
     patches on a unit whose value is not 0. */
  function parseAverage(doc, field) {
    var grouped = groupBy(doc, function (p) {
      return isSolid(p) && parseInt(p.UnitNumber, 10) > 0 && isNumber(p[field]) && p[field] !== 0;
    }, function (p) { return parseInt(p.UnitNumber, 10); });
    var result = {};
    var i, j, sum;
    for (i = 0; i < grouped.order.length; i++) {
      sum = 0;
      for (j = 0; j < grouped.groups[grouped.order[i]].length; j++) {
        sum += grouped.groups[grouped.order[i]][j][field];
      }
      result[grouped.order[i]] = r2(sum / grouped.groups[grouped.order[i]].length);
    }
    return result;
  }

  /* Per unit (as text) of the solid, spot and tone value patches: the
     last solid's CIELAB aim, the average CIELAB and DeltaE, the share of
     solids within their tolerance and the average tone value increase per
     tint (over the measured tints). */
  function parseMeasurementReport(doc) {
    var grouped = groupBy(doc, function (p) {
      return (isSolid(p) || p.PatchType === 'TVI') && parseInt(p.UnitNumber, 10) >= 1;
    }, function (p) { return parseInt(p.UnitNumber, 10); });
    var result = {};
    var i, j, p, unit, lab, sums, within, tvi, tints, tint, entry;
    for (i = 0; i < grouped.order.length; i++) {
      unit = grouped.order[i];
      sums = { L: [], a: [], b: [], deltaE: [] };
      within = 0;
      tvi = {};
      tints = [];
      entry = { targetLAB: null };
      for (j = 0; j < grouped.groups[unit].length; j++) {
        p = grouped.groups[unit][j];
        if (p.PatchType === 'TVI') {
          if (isNumber(p.TVICalculatedValue) && p.TVICalculatedValue !== 0) {
            tint = String(p.TVIPosition);
            if (!tvi.hasOwnProperty(tint)) {
              tvi[tint] = [];
              tints.push(tint);
            }
            tvi[tint].push(p.TVICalculatedValue);
          }
          continue;
        }
        lab = p.TargetLAB || {};
        entry.targetLAB = [lab.L, lab.a, lab.b];
        lab = p.LAB || {};
        sums.L.push(lab.L);
        sums.a.push(lab.a);
        sums.b.push(lab.b);
        if (isNumber(p.DeltaE)) {
          sums.deltaE.push(p.DeltaE);
          if (isNumber(p.TargetDeltaE) && p.DeltaE <= p.TargetDeltaE) {
            within++;
          }
        }
      }
      entry.L = averageOf(sums.L).avg;
      entry.a = averageOf(sums.a).avg;
      entry.b = averageOf(sums.b).avg;
      entry.deltaE = averageOf(sums.deltaE).avg;
      entry.deltaEPercent = sums.deltaE.length ? r2(within * 100 / sums.deltaE.length) : 0;
      entry.dotgain = {};
      tints.sort(byNumber);
      for (j = 0; j < tints.length; j++) {
        entry.dotgain[tints[j]] = averageOf(tvi[tints[j]]).avg;
      }
      result[unit] = entry;
    }
    return result;
  }

  /* Per unit of the solid and spot patches, ascending: the best-match
     density of the patch with the smallest DeltaE (the first of equal
     ones). */
  function parseBestMatch(doc) {
    var grouped = groupBy(doc, isSolid, function (p) { return p.UnitNumber; });
    var units = grouped.order.slice().sort(byNumber);
    var rows = [];
    var i, j, p, best;
    for (i = 0; i < units.length; i++) {
      best = null;
      for (j = 0; j < grouped.groups[units[i]].length; j++) {
        p = grouped.groups[units[i]][j];
        if (isNumber(p.DeltaE) && (best === null || p.DeltaE < best.DeltaE)) {
          best = p;
        }
      }
      rows.push({
        key: [doc.Number, grouped.groups[units[i]][0].UnitNumber],
        value: best && isNumber(best.DensityBestMatch) ? best.DensityBestMatch : null
      });
    }
    return rows;
  }

  exports.parseByUnitAndKey = parseByUnitAndKey;
  exports.parseOverprintsByUnit = parseOverprintsByUnit;
  exports.parsePaper = parsePaper;
  exports.parseDotgain = parseDotgain;
  exports.parseGrays = parseGrays;
  exports.parseAverage = parseAverage;
  exports.parseMeasurementReport = parseMeasurementReport;
  exports.parseBestMatch = parseBestMatch;
}(exports)))
