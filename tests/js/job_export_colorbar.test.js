'use strict';
/* The job's colour bar for other programs: the list "export-cbf" (CBF text)
   and the show "grapho_colorbar" (the press console's XML description). */
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadResource, runList, runShow } = require('./couchjs');
const { parseXml, findAll } = require('./xml_wellformed');
const { exportRows, press, status, inktarget } = require('./job_export_fixtures');

const DDOC = { lib: { exports: loadResource('JOB_LIB_EXPORTS'), colorbar: loadResource('JOB_LIB_COLORBAR') } };

const p = (patch_type, ink, separation, definition = '') => ({ ink, patch_type, definition, separation,
  custom_width: 0 });

/* A five-ink bar (a spot on S1) with one patch of each kind. */
function colorbar(id, fields = {}) {
  return {
    _id: id, type: 'colorbar', name: 'Bar & "5"', creator: 'Us <Ltd>', inks: 5, patches: 9, patch_width_mm: 5,
    height_mm: 4, length: 600, first_patch: 1, trigger_width: 8,
    raster: { HighLight: 10, Quarter: 25, Half: 50, TriQuarter: 75, Shadow: 90 },
    grays: { HighLight: [5, 4, 4], Quarter: [25, 19, 19], Half: [50, 40, 40], TriQuarter: [75, 66, 66],
      Shadow: [90, 85, 85], Solid: [100, 100, 100] },
    spot_assignment: [{ patch: 'K', spot: 'black' }, { patch: 'C', spot: 'cyan' }, { patch: 'M', spot: 'magenta' },
      { patch: 'Y', spot: 'yellow' }, { patch: 'S1', spot: 'Gold & "Silver"' }],
    spot_order: [],
    sequence: [
      p('Solid', 1, [0, 100, 0, 0, 0], 'Cyan'),
      p('Spot', 4, [0, 0, 0, 0, 100], 'S1'),
      p('TVI', 2, [0, 0, 50, 0, 0], 'Half'),
      p('CM', -1, [0, 100, 100, 0, 0]),
      p('Gray', -1, [0, 50, 40, 40, 0], 'Half'),
      p('Paper', -1, [0, 0, 0, 0, 0]),
      p('Slur0', 0, [100, 0, 0, 0, 0], 'Black'),
      p('NU', -1, [0, 0, 0, 0, 0]),
      p('Trig', -1, [0, 0, 0, 0, 0]),
    ],
    ...fields,
  };
}

test('export-cbf writes the colour bar of the selected row', () => {
  const out = runList('JOB_LIST_EXPORT_CBF', exportRows([status({ last_instrument_used: 'Intellitrax' }),
    colorbar('colorbar_front', { grays: {} })]), {}, DDOC);
  assert.equal(out.start.headers['Content-Type'], 'text/plain');
  assert.deepEqual(out.body.split('\n'), ['%$Colorbar File', 'Name = Bar & "5"', 'Version = 1', 'Default Width = 5',
    'Patch Height = 4', 'Colorbar Length = 600', 'HighLight Raster = 10', 'Quarter Raster = 25',
    'Half Raster = 50', 'TriQuarter Raster = 75', 'Shadow Raster = 90',
    /* a bar without grey aims gets zero triples */
    'HighLight Gray = 0 0 0', 'Quarter Gray = 0 0 0', 'Half Gray = 0 0 0', 'TriQuarter Gray = 0 0 0',
    'Shadow Gray = 0 0 0', 'Solid Gray = 0 0 0', 'First Patch = 0', 'Strip Start',
    'SC|S1|HM|SCM|HCMY|PW|SVK|NU|Trigger', 'Strip End', '']);

  const missing = runList('JOB_LIST_EXPORT_CBF', exportRows([status()]), {}, DDOC);
  assert.deepEqual(parseXml(missing.body), { name: 'Error', attrs: { Message: 'No colorbar found' }, children: [],
    text: '' });
});

test('grapho_colorbar describes the bar for the press console', async (t) => {
  const show = (doc, body) => runShow('JOB_SHOW_GRAPHO_COLORBAR', doc,
    { method: 'POST', body: typeof body === 'string' ? body : JSON.stringify(body) }, DDOC).response;
  const body = {
    press: press(), status: status({ paper_thickness: 0.1 }),
    inktargets: { 5: inktarget('Gold & "Silver"', 5, 1.3, { channel: '' }), cyan: inktarget('cyan', 2, 1.4) },
  };

  await t.test('attributes and patches', () => {
    const response = show(colorbar('colorbar_back'), body);
    assert.equal(response.headers['Content-Type'], 'application/xml');
    const lines = response.body.split('\n');
    assert.match(lines[0], /^<Colorbar .*" >$/);
    const root = parseXml(response.body);
    assert.deepEqual(root.attrs, {
      JobId: 'Job <7> & "Co"', StartCounter: '9', Name: 'Bar & "5"', Manufacturer: 'Us <Ltd>', Inks: '5',
      Patches: '9', PatchWidth: '5', PatchHeight: '4', WebWidth: '980', WebPosition: 'center', WebThickness: '0.1',
      ColorbarPosition: 'Gripper', Filter: 'NU C NU NU ERR', HighLightTVI: '10', QuarterTVI: '25', HalfTVI: '50',
      TriQuarterTVI: '75', ShadowTVI: '90', HighLightGray: '5 4 4', QuarterGray: '25 19 19', HalfGray: '50 40 40',
      TriQuarterGray: '75 66 66', ShadowGray: '90 85 85', SolidGray: '100 100 100' });
    assert.deepEqual(findAll(root, 'Patch').map((x) => [x.attrs.Nr, x.attrs.Width, x.attrs.Type, x.attrs.Separation]), [
      ['1', '5', 'Solid', '0 100 0 0 0'], ['2', '5', 'Solid', '0 0 0 0 100'], ['3', '5', 'TVI', '0 0 50 0 0'],
      ['4', '5', 'Overprint', '0 100 100 0 0'], ['5', '5', 'BAL', '0 50 40 40 0'], ['6', '5', 'Paper', '0 0 0 0 0'],
      ['7', '5', '', '100 0 0 0 0'], ['8', '5', 'NU', '0 0 0 0 0'], ['9', '8', 'Trigger', '45 0 0 0']]);
  });

  await t.test('overprint types in any case, defaults for a bar without raster and greys', () => {
    const bar = colorbar('colorbar_front', { raster: undefined, grays: undefined, spot_assignment: [],
      sequence: [p('cm', -1, [0, 100, 100, 0]), p('MY', -1, [0, 0, 100, 100]), p('cmy', -1, [0, 100, 100, 100])] });
    const root = parseXml(show(bar, { press: press(), status: {}, inktargets: {} }).body);
    assert.deepEqual([root.attrs.Filter, root.attrs.WebThickness, root.attrs.HalfTVI, root.attrs.SolidGray],
      ['', '0', '0', '0 0 0']);
    assert.deepEqual(findAll(root, 'Patch').map((x) => x.attrs.Type), ['Overprint', 'Overprint', 'Overprint']);
  });

  await t.test('a body that is no JSON gives the error element', () => {
    const root = parseXml(show(colorbar('colorbar_front'), '{"press":').body);
    assert.equal(root.name, 'Error');
    assert.ok(root.text.length > 0);
  });
});
