function (doc, req) {
  /* Sets the regulation strength and X-ray mode of one unit of the press's
     active unit list (the perfecting list when the press perfects). */
  var body, index, units, strength;
  try {
    body = JSON.parse(req.body);
  } catch (e) {
    return [null, JSON.stringify({ error: 'Invalid json payload' })];
  }
  if (!body || typeof body !== 'object') {
    return [null, JSON.stringify({ error: 'Invalid json payload' })];
  }
  index = parseInt(body.unitIndex, 10);
  if (!(index >= 0)) {
    return [null, JSON.stringify({ status: 'No change' })];
  }
  if (!doc) {
    return [null, JSON.stringify({ error: 'No available press' })];
  }
  units = doc.perfector_position > 0 ? doc.unit_perfecting : doc.unit_nonperfecting;
  if (!isArray(units) || index >= units.length || !units[index] || typeof units[index] !== 'object') {
    return [null, JSON.stringify({ error: 'No unit at index ' + index })];
  }
  strength = parseInt(body.value, 10);
  if (isNaN(strength)) {
    return [null, JSON.stringify({ error: 'Invalid update parameters' })];
  }
  units[index].regulation_strength = strength;
  units[index].xray_mode = body.xray === true || body.xray === 'true';
  return [doc, JSON.stringify({ status: 'Updated' })];
}
