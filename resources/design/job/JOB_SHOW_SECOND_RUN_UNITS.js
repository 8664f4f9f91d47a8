function (doc, req) {
  /* The units of the press (non-perfecting list) that a second press run
     prints on another unit: unit position + 1 -> second_run_unit_number. */
  var result = {};
  var units, i, second;
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  units = isArray(doc.unit_nonperfecting) ? doc.unit_nonperfecting : [];
  for (i = 0; i < units.length; i++) {
    second = units[i] ? units[i].second_run_unit_number : null;
    if (second !== undefined && second !== null && second !== 0 && second !== '') {
      result[String(i + 1)] = second;
    }
  }
  return { json: result };
}
