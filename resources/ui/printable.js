function velPrintableReport(query) {
  /* The printable report: runs only in the page renderer, which opens it with
     the query app, db, page, width, height, report ("sheet-report" or
     "print-report"), template, host, number and couch (the database server's
     root URL; the renderer adds the account to requests going there). It
     reads the job's report data straight from the job's database, lays the
     report out in pages of width x height pixels and then sets
     window.printReady to {pages: N}, showing only the page asked for (page 0
     asks for the count); a failure sets {error: text}. Text from the
     database enters the page only as textContent. The "template" names the
     printout layout the user chose (of the central database's "pdf_config");
     its switches say which sections are printed. Without one ("" or
     "_none") every section is printed. Charts are drawn by the report
     page's chart module (charts.js).

     The file is this one function followed by the assignment of the page's
     entry point, so that it parses both as a plain script and as the one
     function expression every script of the resources must be. */
  var couch = query.couch || '';
  var db = query.db || '';
  var width = parseInt(query.width, 10) || 1050;
  var height = parseInt(query.height, 10) || 1485;
  var asked = parseInt(query.page, 10) || 0;
  var sheetNumber = parseInt(query.number, 10) || 0;
  var isSheetReport = query.report === 'sheet-report';
  var layoutName = query.template && query.template !== '_none' ? query.template : '';

  function fail(text) {
    window.printReady = { error: String(text || 'The report could not be laid out') };
  }

  function docUrl(id) {
    return couch + encodeURIComponent(db) + '/' + id;
  }

  /* The JSON of a database request; null for a missing document when
     missingIsNull, else a failure naming the request. */
  function getJson(url, missingIsNull) {
    return fetch(url).then(function (response) {
      if (missingIsNull && response.status === 404) {
        return null;
      }
      if (!response.ok) {
        throw new Error('HTTP ' + response.status + ' for ' + url);
      }
      return response.json();
    });
  }

  function isNumber(x) {
    return typeof x === 'number' && isFinite(x);
  }

  function fixed(x, decimals) {
    return isNumber(x) ? x.toFixed(decimals) : '';
  }

  function whole(x) {
    return isNumber(x) ? String(Math.round(x)) : '';
  }

  /* The score of a report part: a number, or an object with "score". */
  function scoreOf(part) {
    if (isNumber(part)) {
      return part;
    }
    return part && typeof part === 'object' && isNumber(part.score) ? part.score : null;
  }

  function member(object, name) {
    return object && typeof object === 'object' ? object[name] : undefined;
  }

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) {
      node.className = className;
    }
    if (text !== undefined && text !== null) {
      node.textContent = String(text);
    }
    return node;
  }

  function dateText(iso) {
    var date = iso ? new Date(iso) : null;
    if (!date || isNaN(date.getTime())) {
      return iso ? String(iso) : '';
    }
    return date.toISOString().substring(0, 16).replace('T', ' ');
  }

  /* ---- What the report shows: a list of tables ---- */

  /* A section: a table, or a chart when `chart` is set. `section` names the
     layout switch that prints it; sections without one are always printed. */
  function table(caption, head, rows, className, section) {
    return { caption: caption, head: head, rows: rows, className: className || '', section: section || '' };
  }

  function chartSection(caption, charts, section) {
    return { caption: caption, charts: charts, rows: charts, head: [], className: 'vp-charts', section: section };
  }

  var charts = window.vel && window.vel.charts;

  /* One line chart per ink of the tone value increase over the tints
     (named: ink -> {chart: tint -> value}). */
  function toneValueCharts(source) {
    var named = member(member(source, 'dotgain'), 'named') || {};
    var list = [];
    Object.keys(named).forEach(function (ink) {
      var chart = member(named[ink], 'chart') || {};
      var points = Object.keys(chart).map(function (tint) { return [parseFloat(tint), chart[tint]]; })
        .filter(function (p) { return isNumber(p[0]) && isNumber(p[1]); })
        .sort(function (a, b) { return a[0] - b[0]; });
      if (points.length > 0 && charts) {
        list.push({ title: ink, svg: charts.lines({ width: 300, height: 150, decimals: 0, from0: true, title: ink,
          series: [{ name: ink, points: points }],
          xLabels: points.map(function (p) { return [p[0], String(p[0])]; }) }) });
      }
    });
    return chartSection('Tone value increase curves', list, 'tvi_graphs');
  }

  /* Delta E per ink over the sheets, from the score sheets' solids. */
  function deltaETrend(view) {
    var byInk = {};
    var names = [];
    (member(view, 'rows') || []).forEach(function (row) {
      var doc = row && row.doc;
      var number = doc && typeof doc._id === 'string' ? parseInt(doc._id.substring(doc._id.indexOf('_') + 1), 10) : NaN;
      var solids = member(doc, 'solids') || {};
      if (!isNumber(number)) {
        return;
      }
      Object.keys(solids).forEach(function (unit) {
        var entry = solids[unit];
        var ink = member(entry, 'ink');
        if (!/^\d+$/.test(unit) || typeof ink !== 'string' || !isNumber(member(entry, 'deltaE'))) {
          return;
        }
        if (!byInk[ink]) {
          byInk[ink] = [];
          names.push(ink);
        }
        byInk[ink].push([number, entry.deltaE]);
      });
    });
    var list = charts ? names.map(function (ink) {
      var points = byInk[ink].sort(function (a, b) { return a[0] - b[0]; });
      var step = Math.max(1, Math.ceil(points.length / 10));
      return { title: ink + ': \u0394E', svg: charts.lines({ width: 300, height: 150, decimals: 1, from0: true,
        title: ink, series: [{ name: '\u0394E', points: points }],
        xLabels: points.filter(function (p, i) { return i % step === 0; }).map(function (p) { return [p[0], String(p[0])]; }) }) };
    }) : [];
    return chartSection('\u0394E over the sheets', list, 'deltae_trend');
  }

  /* ---- The sheet as the report page shows it ---- */

  /* The units a side of the press prints: [{number, color_name}]. */
  function unitsOf(press, front) {
    var split = member(press, 'perfector_position') || 0;
    var units = (split > 0 ? member(press, 'unit_perfecting') : member(press, 'unit_nonperfecting')) || [];
    var first = split > 0 ? (front ? 0 : Math.min(split, units.length)) : 0;
    var last = split > 0 ? (front ? Math.min(split, units.length) : units.length) : (front ? units.length : 0);
    var list = [];
    var i, name;
    for (i = first; i < last; i++) {
      name = member(units[i], 'color_name');
      if (typeof name === 'string' && ['empty', 'DummyColor', 'NA', 'Empty'].indexOf(name) < 0) {
        list.push({ number: i + 1, color_name: name });
      }
    }
    return list;
  }

  /* The job's ink targets keyed by unit number and colour id, as the
     program hands them to the report page. */
  function inkTargets(rowLists) {
    var targets = {};
    rowLists.forEach(function (rows) {
      (member(rows, 'rows') || []).forEach(function (row) {
        var doc = row && row.doc;
        var unit = member(doc, 'unit_number');
        var id = member(doc, 'color_id');
        var entry;
        if (!doc || typeof doc !== 'object') {
          return;
        }
        entry = { name: doc.color, color_id: id, density: doc.density, dotgain: doc.dotgain,
          lab_target: member(doc.lab, 'target'), deltae: member(doc.delta_e, 'tolerance') };
        targets[isNumber(unit) && unit > 0 ? String(unit) : String(id)] = entry;
        if (isNumber(unit) && unit > 0) {
          targets[String(id)] = entry;
        }
      });
    });
    return targets;
  }

  function range(prefix) {
    return docUrl('_all_docs?include_docs=true&startkey=' + encodeURIComponent(JSON.stringify(prefix)) +
      '&endkey=' + encodeURIComponent(JSON.stringify(prefix + '\ufff0')));
  }

  /* The sheet's parts as the report page renders them, or null when the
     page's modules are not there. */
  function sheetParts(status, sheet, conditions) {
    var vel = window.vel;
    if (!vel || !vel.reportData || !vel.reportSheet) {
      return Promise.resolve(null);
    }
    vel.t = vel.t || function (text) { return text; };
    return Promise.all([
      getJson(docUrl('_design/job/_show/measurement_report/measurement_' + sheetNumber), true),
      getJson(range('inktarget_'), true),
      getJson(range('targetset_'), true)
    ]).then(function (parts) {
      var job = { status: status, targetset: conditions.targetset || {},
        unitsFront: unitsOf(conditions.press, true), unitsBack: unitsOf(conditions.press, false),
        inktargets: inkTargets([parts[1], parts[2]]) };
      var model = vel.reportData.sheet(job, sheetNumber, sheet, parts[0] || {}, function () { return null; }, {});
      var view = vel.reportSheet.render(model);
      return Array.prototype.slice.call(view.children);
    });
  }

  /* Lines to sign the report on. */
  function signature() {
    return table('Signature', ['', ''], [['Checked by', ''], ['Date', ''], ['Signature', '']], 'vp-summary vp-signature',
      'signature');
  }

  /* The press and target set the job is printed and judged with. */
  function conditionRows(status, conditions) {
    var rows = [];
    var press = member(conditions.press, 'name') || member(conditions.press, '_id') || status.press;
    var targetset = member(conditions.targetset, 'name') || status.targetset;
    var formula = member(conditions.targetset, 'delta_e_formula');
    if (press) {
      rows.push(['Press', String(press)]);
    }
    if (targetset) {
      rows.push(['Target set', String(targetset) + (formula ? ' (\u0394E ' + formula + ')' : '')]);
    }
    return rows;
  }

  function categoryRows(source) {
    var parts = [
      ['Total', member(source, 'total')],
      ['Solids', member(member(source, 'solids'), 'cmyk')],
      ['Spot colours', member(member(source, 'spots'), 'spot')],
      ['Tone value increase', member(source, 'dotgain')],
      ['Midtone spread', member(member(source, 'midtoneSpread'), 'midtoneSpread')],
      ['Overprints', member(member(source, 'overprints'), 'spot')],
      ['Greys', member(member(source, 'grays'), 'spot')],
      ['Paper', member(member(source, 'paper'), 'paper')],
      ['Sheet consistency', member(member(source, 'sheetConsistency'), 'cmyk')],
      ['G7', member(member(source, 'g7'), 'overall')]
    ];
    var rows = [];
    var i, score;
    for (i = 0; i < parts.length; i++) {
      score = scoreOf(parts[i][1]);
      if (score !== null) {
        rows.push([parts[i][0], whole(score)]);
      }
    }
    return rows;
  }

  function labCells(lab) {
    return [fixed(member(lab, 'L'), 1), fixed(member(lab, 'a'), 1), fixed(member(lab, 'b'), 1)];
  }

  function colourRows(report) {
    var rows = [];
    var inks = member(report, 'inkAverage') || {};
    var names = Object.keys(inks);
    var groups = [['my', 'Overprint M+Y'], ['cy', 'Overprint C+Y'], ['cm', 'Overprint C+M']];
    var paper = member(member(report, 'paper'), 'paper');
    var grays = member(report, 'grays') || {};
    var i, ink, entry;
    for (i = 0; i < names.length; i++) {
      ink = inks[names[i]];
      rows.push([names[i], whole(scoreOf(ink)), fixed(member(ink, 'deltaE'), 1), fixed(member(ink, 'density'), 2)]
        .concat(labCells(member(ink, 'LAB'))));
    }
    if (paper && member(paper, 'LAB')) {
      rows.push(['Paper', whole(scoreOf(paper)), fixed(paper.deltaE, 1), fixed(paper.density, 2)]
        .concat(labCells(paper.LAB)));
    }
    for (i = 0; i < groups.length; i++) {
      entry = member(member(report, 'overprints'), groups[i][0]);
      if (entry && member(entry, 'LAB')) {
        rows.push([groups[i][1], whole(scoreOf(entry)), fixed(entry.deltaE, 1), fixed(entry.density, 2)]
          .concat(labCells(entry.LAB)));
      }
    }
    for (i = 1; i <= 5; i++) {
      entry = grays['cmy' + i];
      if (entry && member(entry, 'LAB')) {
        rows.push(['Grey ' + i, whole(scoreOf(entry)), fixed(entry.deltaE, 1), ''].concat(labCells(entry.LAB)));
      }
    }
    return rows;
  }

  function toneValueTable(report) {
    var named = member(member(report, 'dotgain'), 'named') || {};
    var inks = Object.keys(named);
    var tints = [];
    var rows = [];
    var i, j, chart, row;
    for (i = 0; i < inks.length; i++) {
      chart = member(named[inks[i]], 'chart') || {};
      for (j in chart) {
        if (Object.prototype.hasOwnProperty.call(chart, j) && tints.indexOf(j) < 0) {
          tints.push(j);
        }
      }
    }
    tints.sort(function (a, b) { return parseFloat(a) - parseFloat(b); });
    for (i = 0; i < inks.length; i++) {
      chart = member(named[inks[i]], 'chart') || {};
      row = [inks[i]];
      for (j = 0; j < tints.length; j++) {
        row.push(fixed(chart[tints[j]], 1));
      }
      row.push(whole(scoreOf(named[inks[i]])));
      rows.push(row);
    }
    return table('Tone value increase', ['Ink'].concat(tints.map(function (t) { return t + ' %'; }), ['Score']),
      rows, 'vp-numbers', 'dotgain');
  }

  function sheetRows(view) {
    var rows = [];
    var list = member(view, 'rows') || [];
    var i, doc;
    for (i = 0; i < list.length; i++) {
      doc = list[i].doc;
      if (doc && typeof doc._id === 'string') {
        rows.push([doc._id.substring(doc._id.indexOf('_') + 1), doc.side || '', dateText(doc.timestamp),
          whole(scoreOf(doc.total))]);
      }
    }
    return rows;
  }

  function summaryRows(status, report) {
    var rows = [];
    function add(label, value) {
      if (value !== undefined && value !== null && value !== '' && value !== 0) {
        rows.push([label, String(value)]);
      }
    }
    add('Customer', status.customer);
    add('Created', dateText(status.created));
    add('Sheets measured', member(report, 'measurements_count'));
    add('OK sheet front', status.ok_sheet_number_front);
    add('OK sheet back', status.ok_sheet_number_back);
    add('Production start front', status.production_number_front);
    add('Production start back', status.production_number_back);
    add('Last sheet', status.most_recent_sheet);
    return rows;
  }

  function productionReport(status, report, sheets, conditions) {
    var title = 'Production report';
    var total = scoreOf(member(report, 'total'));
    return {
      title: title,
      heading: [status.name || '', title + (total !== null ? ' \u2013 score ' + whole(total) : '')],
      tables: [
        table('Production summary', ['', ''], summaryRows(status, report), 'vp-summary', 'job_details'),
        table('Printing conditions', ['', ''], conditionRows(status, conditions), 'vp-summary', 'printing_conditions'),
        table('Scores', ['Category', 'Score'], categoryRows(report), 'vp-numbers', 'summary'),
        table('Sheet scores', ['Sheet', 'Side', 'Measured', 'Score'], sheetRows(sheets), 'vp-numbers',
          'measurement_numbers'),
        table('Colour', ['Colour', 'Score', '\u0394E', 'Density', 'L*', 'a*', 'b*'], colourRows(report),
          'vp-numbers'),
        toneValueTable(report),
        toneValueCharts(report),
        deltaETrend(sheets),
        signature()
      ]
    };
  }

  function sheetReport(status, sheet, conditions, parts) {
    var title = 'Sheet report ' + sheetNumber;
    var total = scoreOf(member(sheet, 'total'));
    var facts = [['Sheet', String(sheetNumber)], ['Side', member(sheet, 'side') || ''],
      ['Measured', dateText(member(sheet, 'timestamp'))]];
    return {
      title: title,
      heading: [status.name || '', title + (total !== null ? ' \u2013 score ' + whole(total) : '')],
      tables: [
        table('Sheet', ['', ''], facts, 'vp-summary', 'job_details'),
        table('Printing conditions', ['', ''], conditionRows(status, conditions), 'vp-summary', 'printing_conditions'),
      ].concat(parts ? parts.map(function (node) {
        return { node: node, rows: [node], section: partSection(node) };
      }) : [
        table('Scores', ['Category', 'Score'], categoryRows(sheet), 'vp-numbers', 'summary'),
        table('Colour', ['Colour', 'Score', '\u0394E', 'Density', 'L*', 'a*', 'b*'], colourRows(sheet),
          'vp-numbers'),
        toneValueTable(sheet),
        toneValueCharts(sheet)
      ], [signature()])
    };
  }

  /* The layout switch of a part of the report page's sheet view. */
  function partSection(node) {
    var sections = { 'tone-values': 'dotgain', g7: 'g7_graphs', categories: 'summary', 'ink-keys': 'lab_graphs' };
    var names = Object.keys(sections).filter(function (name) { return node.classList.contains(name); });
    return names.length ? sections[names[0]] : '';
  }

  /* ---- Pages ---- */

  function newPage(pages, content) {
    var page = element('div', 'vp-page');
    var header = element('div', 'vp-header');
    var body = element('div', 'vp-body');
    page.style.width = width + 'px';
    page.style.height = height + 'px';
    header.appendChild(element('span', 'vp-job', content.heading[0]));
    header.appendChild(element('span', 'vp-title', content.heading[1]));
    header.appendChild(element('span', 'vp-number'));
    page.appendChild(header);
    page.appendChild(body);
    document.body.appendChild(page);
    pages.push(page);
    return body;
  }

  function overflows(body) {
    return body.scrollHeight > body.clientHeight + 1;
  }

  function tableSection(item, continued) {
    var section = element('div', 'vp-section ' + item.className);
    var grid = element('table');
    var head = element('tr');
    var i;
    section.appendChild(element('h2', '', item.caption + (continued ? ' (continued)' : '')));
    for (i = 0; i < item.head.length; i++) {
      head.appendChild(element('th', '', item.head[i]));
    }
    grid.appendChild(element('thead')).appendChild(head);
    grid.appendChild(element('tbody'));
    section.appendChild(grid);
    return section;
  }

  function row(cells) {
    var tr = element('tr');
    var i;
    for (i = 0; i < cells.length; i++) {
      tr.appendChild(element('td', '', cells[i]));
    }
    return tr;
  }

  /* A chart's box: its title and the drawing. */
  function chartBox(chart) {
    var box = element('div', 'vp-chart');
    box.appendChild(element('div', 'vp-chart-title', chart.title));
    box.appendChild(chart.svg);
    return box;
  }

  /* Places the charts of a section on pages, chart by chart. */
  function placeCharts(pages, content, body, item) {
    var section = element('div', 'vp-section ' + item.className);
    var grid = element('div', 'vp-chart-grid');
    var onThisPage = 0;
    var box, i;
    section.appendChild(element('h2', '', item.caption));
    section.appendChild(grid);
    body.appendChild(section);
    for (i = 0; i < item.charts.length; i++) {
      box = chartBox(item.charts[i]);
      grid.appendChild(box);
      if (overflows(body)) {
        grid.removeChild(box);
        if (onThisPage === 0) {
          body.removeChild(section);
        }
        body = newPage(pages, content);
        section = element('div', 'vp-section ' + item.className);
        section.appendChild(element('h2', '', item.caption + (i > 0 ? ' (continued)' : '')));
        grid = element('div', 'vp-chart-grid');
        section.appendChild(grid);
        body.appendChild(section);
        grid.appendChild(box);
        onThisPage = 0;
      }
      onThisPage++;
    }
    return body;
  }

  /* Places a part of the report page's view on pages: its title, then its
     blocks; a table continues row by row and a row of charts chart by chart
     on the next page, under the part's title again. */
  function placePart(pages, content, body, part) {
    var title = part.querySelector('h4');
    var blocks = Array.prototype.slice.call(part.children).filter(function (c) { return c !== title; });
    var current = null;
    function shell(continued) {
      var copy = part.cloneNode(false);
      var heading = title ? title.cloneNode(true) : null;
      if (heading) {
        heading.textContent += continued ? ' (continued)' : '';
        copy.appendChild(heading);
      }
      body.appendChild(copy);
      return copy;
    }
    function nextPage() {
      if (current.children.length <= 1) {
        body.removeChild(current);
      }
      body = newPage(pages, content);
      current = shell(true);
    }
    /* Adds a piece to its holder (made by makeHolder on each page). */
    function place(pieces, makeHolder) {
      var holder = makeHolder();
      pieces.forEach(function (piece) {
        holder.inner.appendChild(piece);
        if (overflows(body)) {
          holder.inner.removeChild(piece);
          if (!holder.inner.children.length) {
            current.removeChild(holder.outer);
          }
          nextPage();
          holder = makeHolder();
          holder.inner.appendChild(piece);
        }
      });
    }
    current = shell(false);
    blocks.forEach(function (block) {
      var table = block.querySelector('table');
      var tbody = table && table.querySelector('tbody');
      if (tbody) {
        place(Array.prototype.slice.call(tbody.children), function () {
          var outer = block.cloneNode(false);
          var copy = table.cloneNode(false);
          var inner = document.createElement('tbody');
          copy.appendChild(table.querySelector('thead').cloneNode(true));
          copy.appendChild(inner);
          outer.appendChild(copy);
          current.appendChild(outer);
          return { outer: outer, inner: inner };
        });
      } else if (block.classList.contains('charts')) {
        place(Array.prototype.slice.call(block.children), function () {
          var outer = block.cloneNode(false);
          current.appendChild(outer);
          return { outer: outer, inner: outer };
        });
      } else {
        place([block], function () { return { outer: current, inner: current }; });
      }
    });
    return body;
  }

  /* Whether the layout prints the section: every section without a layout,
     else those it switches on and those no switch governs. */
  function printed(item, layout) {
    return !layout || !item.section || layout[item.section] === true;
  }

  /* Places the tables on pages, row by row: a row that does not fit goes to
     a new page, under the table's heading again. The signature is printed
     only when the layout asks for it. */
  function layOut(content, layout) {
    var pages = [];
    var body = newPage(pages, content);
    var t, r, item, section, tbody, onThisPage, tr;
    for (t = 0; t < content.tables.length; t++) {
      item = content.tables[t];
      if (!item.rows.length || !printed(item, layout) || (item.section === 'signature' && !layout)) {
        continue;
      }
      if (item.charts) {
        body = placeCharts(pages, content, body, item);
        continue;
      }
      if (item.node) {
        body = placePart(pages, content, body, item.node);
        continue;
      }
      section = tableSection(item, false);
      body.appendChild(section);
      tbody = section.querySelector('tbody');
      onThisPage = 0;
      for (r = 0; r < item.rows.length; r++) {
        tr = row(item.rows[r]);
        tbody.appendChild(tr);
        if (overflows(body)) {
          tbody.removeChild(tr);
          if (onThisPage === 0) {
            body.removeChild(section);
          }
          body = newPage(pages, content);
          section = tableSection(item, onThisPage > 0 || r > 0);
          body.appendChild(section);
          tbody = section.querySelector('tbody');
          tbody.appendChild(tr);
          onThisPage = 0;
        }
        onThisPage++;
      }
    }
    return pages;
  }

  function finish(pages) {
    var i;
    for (i = 0; i < pages.length; i++) {
      pages[i].querySelector('.vp-number').textContent = 'Page ' + (i + 1) + ' of ' + pages.length;
      if (asked > 0 && i + 1 !== asked) {
        pages[i].style.display = 'none';
      }
    }
    window.printReady = { pages: pages.length };
  }

  /* The switches of the chosen printout layout; null for every section. */
  function readLayout() {
    if (!layoutName) {
      return Promise.resolve(null);
    }
    return getJson(couch + 'velmora-central/pdf_config', true).then(function (config) {
      var printouts = member(config, 'pdf_printouts');
      var found = Array.isArray(printouts) ? printouts.filter(function (p) {
        return member(p, 'name') === layoutName;
      })[0] : undefined;
      if (!found) {
        throw new Error('The printout layout "' + layoutName + '" does not exist');
      }
      return found;
    });
  }

  function run() {
    var status;
    var layout;
    var conditions = {};
    if (!couch || !db) {
      fail('The report page was opened without its job');
      return;
    }
    document.title = 'Report';
    getJson(docUrl('status'), false).then(function (doc) {
      status = doc || {};
      return Promise.all([readLayout(), getJson(docUrl('press'), true), getJson(docUrl('targetset'), true)]);
    }).then(function (parts) {
      layout = parts[0];
      conditions = { press: parts[1], targetset: parts[2] };
      if (isSheetReport) {
        return getJson(docUrl('scoring_' + sheetNumber), true).then(function (sheet) {
          if (!sheet) {
            throw new Error('Sheet ' + sheetNumber + ' has no score');
          }
          return sheetParts(status, sheet, conditions).then(function (parts) {
            return sheetReport(status, sheet, conditions, parts);
          });
        });
      }
      return Promise.all([
        getJson(docUrl('report'), true),
        getJson(docUrl('_design/reports/_view/scoringsTime?include_docs=true'), true)
      ]).then(function (parts) {
        return productionReport(status, parts[0] || {}, parts[1] || {}, conditions);
      });
    }).then(function (content) {
      finish(layOut(content, layout));
    }).catch(function (e) {
      fail(e && e.message ? e.message : e);
    });
  }

  run();
}
(window.velPrintable = {
  /* Reads the query from the address: after the "?" of the search, or of
     the hash route "#/report/printable/?..." of the start page. */
  start: function () {
    var text = location.search ? location.search.substring(1) : '';
    var hash = location.hash || '';
    var query = {};
    var pairs, i, eq;
    if (!text && hash.indexOf('?') >= 0) {
      text = hash.substring(hash.indexOf('?') + 1);
    }
    pairs = text ? text.split('&') : [];
    for (i = 0; i < pairs.length; i++) {
      eq = pairs[i].indexOf('=');
      if (eq > 0) {
        query[decodeURIComponent(pairs[i].substring(0, eq).replace(/\+/g, ' '))] =
          decodeURIComponent(pairs[i].substring(eq + 1).replace(/\+/g, ' '));
      }
    }
    velPrintableReport(query);
  }
})
