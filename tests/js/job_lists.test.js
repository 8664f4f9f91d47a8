'use strict';
/* Lists of the job design document that write commands for the scanner and
   the press console, over the rows their callers read (with documents). */
const test = require('node:test');
const assert = require('node:assert/strict');
const { runList } = require('./couchjs');
const { parseXml, findAll } = require('./xml_wellformed');

const LOCAL_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$/;
const ZEROS = Array(31).fill('0').join(' ');
const JMF_NS = { xmlns: 'http://www.CIP4.org/JDFSchema_1_1', 'xmlns:zq': 'http://www.zq-velmora.com/schema/velmora' };

const unit = (color_name, alias = '') => ({ color_name, alias });
function press(fields = {}) {
  return {
    _id: 'press', type: 'press', perfector_position: 0,
    ink_keys: { count: 3 },
    unit_nonperfecting: [unit('black'), unit('cyan'), unit('Pantone 871'), unit('yellow'), unit('empty')],
    unit_perfecting: [unit('black'), unit('cyan'), unit('magenta'), unit('yellow'),
      unit('black'), unit('Gold & "Silver"'), unit('empty'), unit('cyan', 'Reflex Blue')],
    inkkeys: { 1: [1, 1, 0], 2: [0, 1, 1], 3: [1, 1, 1] },
    ...fields,
  };
}
const colorbar = (id, fields = {}) => ({ _id: id, type: 'colorbar', length: 520, height_mm: 4.5, ...fields });
const inktarget = (unitNumber, values) => ({ _id: `inktarget_${unitNumber}`, type: 'inktarget',
  unit_number: unitNumber, color_id: 'x', spectrum: { start: 400, step: 10, colorimetric: values } });

/* Rows of the view "export" with their documents, as the callers read them. */
function exportRows(docs) {
  return docs.map((doc) => {
    if (doc._id === 'colorbar_front') return { id: doc._id, key: 'Front', value: 'colorbar', doc };
    if (doc._id === 'colorbar_back') return { id: doc._id, key: 'Back', value: 'colorbar', doc };
    if (doc.type === 'inktarget') return { id: doc._id, key: 'ink', value: null, doc };
    return { id: doc._id, key: doc._id, value: null, doc };
  });
}

function jmf(body) {
  const root = parseXml(body);
  assert.equal(root.name, 'JMF');
  return root;
}

test('the XML check rejects what is not well-formed', () => {
  for (const bad of ['<a><b></a></b>', '<a x="1" x="2"/>', '<a x=1/>', '<a>&</a>', '<a x="<"/>', '<a/><b/>',
    '<a>', '<zq:a/>', 'text<a/>']) {
    assert.throws(() => parseXml(bad), Error, bad);
  }
  const root = parseXml('<?xml version="1.0"?>\n<a xmlns:zq="u" t="&amp;&quot;"><zq:b>x &lt; y</zq:b></a>');
  assert.deepEqual([root.attrs.t, findAll(root, 'zq:b')[0].text], ['&"', 'x < y']);
});

test('command-scando', async (t) => {
  const scando = (docs, query = {}) => {
    const out = runList('JOB_LIST_SCANDO', exportRows(docs), { query });
    assert.equal(out.start.headers['Content-Type'], 'application/xml');
    assert.ok(!out.body.includes('\r'));
    return jmf(out.body);
  };
  const separations = (root) => findAll(root, 'Command/zq:measurementtype/ColorantOrder/SeparationSpec')
    .map((s) => [s.attrs.Name, s.attrs.Remission]);

  await t.test('front of a press without perfecting: all units, names and spectra', () => {
    const root = scando([press(), colorbar('colorbar_front'), inktarget(3, [0.1, 0.25, 0.5]), inktarget(2, [9])]);
    assert.deepEqual(root.attrs, { ...JMF_NS, SenderID: 'Color Measurement System', Version: '1.3' });
    const [strip] = findAll(root, 'ColorControlStrip');
    assert.deepEqual(strip.attrs, { ID: 'r0052', Class: 'Parameter', Status: 'Available',
      DescriptiveName: 'currentf.cbf', StripType: 'currentf.cbf', Center: '', Size: '[520000 0]' });
    const [command] = findAll(root, 'Command');
    assert.match(command.attrs.Time, LOCAL_TIME);
    const [type] = findAll(command, 'zq:measurementtype');
    assert.deepEqual(type.attrs, { Mode: 'ColorBar', Length: '520', ColorbarHeight: '4.5', Side: 'Front',
      ReverseScan: 'Off' });
    assert.deepEqual(separations(root), [['Black', ZEROS], ['Cyan', ZEROS], ['PANTONE871', '0.1 0.25 0.5'],
      ['Yellow', ZEROS], ['Empty', ZEROS]]);
    assert.deepEqual(findAll(root, 'Command/zq:scanrequest')[0].attrs, { Value: '1', ScanMode: 'M0' });
  });
  await t.test('back of a perfecting press: units from the perfector position on, aliases, escaping', () => {
    const root = scando([press({ perfector_position: 4 }), colorbar('colorbar_back'), inktarget(6, [0.3])]);
    assert.equal(findAll(root, 'ColorControlStrip')[0].attrs.StripType, 'currentb.cbf');
    assert.equal(findAll(root, 'Command/zq:measurementtype')[0].attrs.Side, 'Back');
    assert.deepEqual(separations(root), [['Black', ZEROS], ['GOLD&"SILVER"', '0.3'], ['Empty', ZEROS],
      ['REFLEXBLUE', ZEROS]]);
  });
  await t.test('front of a perfecting press: the units before the perfector position', () => {
    const root = scando([press({ perfector_position: 4 }), colorbar('colorbar_front')]);
    assert.deepEqual(separations(root).map((s) => s[0]), ['Black', 'Cyan', 'Magenta', 'Yellow']);
  });
  await t.test('prepared scan, scan mode and custom position', () => {
    const bar = colorbar('colorbar_front', { custom_position: { enabled: true, x1: 10, x2: 20.25, y1: 3.14, y2: 0 } });
    const root = scando([press(), bar], { prepare: true, scanmode: 'M1' });
    assert.deepEqual(findAll(root, 'Command/zq:scanrequest')[0].attrs,
      { Value: '0', ScanMode: 'M1', X1: '10.0', X2: '20.3', Y1: '3.1', Y2: '0.0' });
  });
  await t.test('without a colour bar the list answers an Error element', () => {
    const out = runList('JOB_LIST_SCANDO', exportRows([press()]));
    const root = parseXml(out.body);
    assert.deepEqual([root.name, root.attrs.Message], ['Error', 'No colorbar found']);
  });
});

test('command-scandospot', () => {
  const out = runList('JOB_LIST_SCANDOSPOT', exportRows([press(), colorbar('colorbar_back', { length: 610 })]));
  const root = jmf(out.body);
  assert.equal(findAll(root, 'ColorControlStrip')[0].attrs.Size, '[610000 0]');
  assert.equal(findAll(root, 'ColorControlStrip')[0].attrs.StripType, 'currentf.cbf');
  assert.deepEqual(findAll(root, 'Command/zq:measurementtype')[0].attrs, { Mode: 'SpotColor', Length: '' });
  assert.equal(parseXml(runList('JOB_LIST_SCANDOSPOT', []).body).name, 'Error');
});

test('status-qdm: print state and density targets per side', async (t) => {
  const status = (fields) => ({ _id: 'status', type: 'status', ...fields });
  const cases = [
    ['make-ready on a press without perfecting', 0, {}, ['MakeReady', '', 'OneTargetPerUnit', '']],
    ['production front only counts on the front', 0, { production_number_front: 12, ok_sheet_number_back: 3 },
      ['Print', '', 'OneTargetPerUnit', '']],
    ['perfecting press, OK sheet on the front, production on the back', 4,
      { ok_sheet_number_front: 5, production_number_back: 9 }, ['Print', 'Print', 'OK_Sheet', 'OneTargetPerUnit']],
    ['perfecting press, OK sheet on the back', 4, { ok_sheet_number_back: 2 },
      ['MakeReady', 'Print', 'OneTargetPerUnit', 'OK_Sheet']],
  ];
  for (const [name, perfector, fields, expected] of cases) {
    await t.test(name, () => {
      const out = runList('JOB_LIST_STATUS_QDM', exportRows([press({ perfector_position: perfector }), status(fields)]));
      const root = jmf(out.body);
      assert.equal(root.attrs.SenderID, 'QDM');
      const [zq] = findAll(root, 'Command/zq:command');
      assert.deepEqual(zq.attrs, { QDP_Upper: expected[0], QDP_Lower: expected[1], TargetDensity_Upper: expected[2],
        TargetDensity_Lower: expected[3], ActiveSide: '' });
    });
  }
});

test('currentjob: job information with the inks and ink-zone profiles', async (t) => {
  const docs = (pressFields) => exportRows([press(pressFields), { _id: 'status', name: 'Job <1> & Co' },
    { _id: 'targetset', type: 'targetset', curve_name: 'ISO "A"' }]);
  await t.test('press without perfecting', () => {
    const out = runList('JOB_LIST_CURRENTJOB', docs());
    const root = parseXml(out.body);
    assert.equal(root.name, 'JobInfo');
    assert.equal(root.attrs.xmlns, 'http://www.CIP4.org/JDFSchema_1_1');
    assert.ok(root.attrs['xmlns:mr']);
    assert.deepEqual([root.attrs.Class, root.attrs.Version, root.attrs.ID, root.attrs.DescriptiveName, root.attrs.Name,
      root.attrs.CurveName, root.attrs.Zones, root.attrs.Perfecting],
    ['Parameter', '1.2', 'JobInfo', 'Job <1> & Co', 'Job <1> & Co', 'ISO "A"', '3', '0']);
    const sides = findAll(root, 'PrintCondition/PrintCondition');
    assert.deepEqual(sides.map((s) => s.attrs.Side), ['Front']);
    assert.deepEqual(sides[0].children.map((c) => [c.attrs.Separation, c.attrs.Density]),
      [['Black', ''], ['Cyan', ''], ['Pantone 871', ''], ['Yellow', ''], ['DummyColor', '']]);
    const profiles = findAll(root, 'InkZoneProfile/InkZoneProfile');
    assert.deepEqual(profiles.map((p) => [p.attrs.Separation, p.attrs.ZoneSettingsX, p.attrs['mr:InkSweep'],
      p.attrs.sRGB]), [
      ['Black', '1 1 0', '030', '0.00 0.00 0.00'], ['Cyan', '0 1 1', '030', '0.00 1.00 1.00'],
      ['Pantone 871', '1 1 1', '030', '1 0.5 0.25'], ['Yellow', '', '030', '1.00 1.00 0.00'],
      ['DummyColor', '', '030', '0.61 0.61 0.61']]);
  });
  await t.test('perfecting press: front and back units, aliases as ink names', () => {
    const root = parseXml(runList('JOB_LIST_CURRENTJOB', docs({ perfector_position: 4 })).body);
    assert.equal(root.attrs.Perfecting, '1');
    const sides = findAll(root, 'PrintCondition/PrintCondition');
    assert.deepEqual(sides.map((s) => [s.attrs.Side, s.children.map((c) => c.attrs.Separation)]), [
      ['Front', ['Black', 'Cyan', 'Magenta', 'Yellow']],
      ['Back', ['Black', 'Gold & "Silver"', 'DummyColor', 'Reflex Blue']]]);
    assert.equal(findAll(root, 'InkZoneProfile/InkZoneProfile').length, 8);
  });
  await t.test('without a target set the curve name is empty', () => {
    const root = parseXml(runList('JOB_LIST_CURRENTJOB', exportRows([press()])).body);
    assert.deepEqual([root.attrs.CurveName, root.attrs.Name], ['', '']);
  });
});
