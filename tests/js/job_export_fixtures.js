'use strict';
/* Documents of a job for the export tests: a press whose front carries a
   spot with a quote and an ampersand in its name, the status, the OK sheet
   and ink targets, and the rows of the view "export" over them. */
const { inktarget: fullInktarget } = require('./fixtures');

const unit = (color_name, alias = '') => ({ color_name, alias });

/* Four keys; unit 2 has key 3 closed, unit 5 key 4. Without perfecting the
   front is black, cyan, the spot, yellow, an empty unit and a dummy. */
function press(fields = {}) {
  return {
    _id: 'press', type: 'press', name: 'XL & 106', perfector_position: 0, number_of_units: 6,
    ink_keys: { count: 4, width: 32.5 },
    unit_nonperfecting: [unit('black'), unit('cyan'), unit('Gold & "Silver"', 'Gold'), unit('yellow'),
      unit('empty'), unit('DummyColor')],
    unit_perfecting: [unit('black'), unit('cyan'), unit('magenta'), unit('yellow'), unit('black'), unit('cyan'),
      unit('magenta'), unit('empty')],
    inkkeys: { 2: [1, 1, 0, 1], 5: [1, 1, 1, 0] },
    web_width: 980, web_position: 'center', colorbar_position: 'Gripper',
    ...fields,
  };
}

function status(fields = {}) {
  return { _id: 'status', type: 'status', name: 'Job <7> & "Co"', customer: '', logged_username: '',
    ok_sheet_number_front: 3, production_number_front: 0, ok_sheet_number_back: 0, production_number_back: 0,
    transfer_active_front: true, transfer_active_back: false, excluded_keys: [], most_recent_sheet: 9,
    ...fields };
}

function oksheet() {
  return { _id: 'oksheet', density: { 2: [1.40, 1.42, 1.44, 1.46], 3: [1.5, 1.5, 1.5, 1.5] } };
}

function inktarget(colorId, unitNumber, density, fields = {}) {
  return fullInktarget({ _id: `inktarget_${unitNumber}_${colorId}`, color_id: colorId, color: colorId,
    unit_number: unitNumber, density: { target: density }, ...fields });
}

/* Rows of the view "export" with their documents, in the view's order. */
function exportRows(docs) {
  return docs.map((doc) => {
    if (doc._id === 'colorbar_front') return { id: doc._id, key: 'Front', value: 'colorbar', doc };
    if (doc._id === 'colorbar_back') return { id: doc._id, key: 'Back', value: 'colorbar', doc };
    if (doc.type === 'inktarget') return { id: doc._id, key: 'ink', value: null, doc };
    if (doc.type === 'targetset') return { id: doc._id, key: 'targetset', value: null, doc };
    if (doc.type === 'processed-measurement' || doc.type === 'inline-measurement') {
      return { id: doc._id, key: doc.Number, value: null, doc };
    }
    return { id: doc._id, key: doc._id, value: null, doc };
  });
}

module.exports = { press, status, oksheet, inktarget, exportRows };
