function (doc, req) {
  /* Sets the density target of an ink target for one side ("target" or
     "target_back"). A best-match change keeps the previous target in the
     side's "_before_bm" member; any other change clears it. */
  var body, field, target;
  if (!doc || doc.type !== 'inktarget') {
    return [null, JSON.stringify({ error: 'No available inktarget' })];
  }
  try {
    body = JSON.parse(req.body);
  } catch (e) {
    return [null, JSON.stringify({ error: 'Invalid json payload' })];
  }
  if (!body || typeof body !== 'object') {
    return [null, JSON.stringify({ error: 'Invalid update parameters' })];
  }
  field = body.field;
  target = (typeof body.new_target === 'number' || typeof body.new_target === 'string') &&
    String(body.new_target).replace(/\s/g, '') !== '' ? Number(body.new_target) : NaN;
  if ((field !== 'target' && field !== 'target_back') || !isFinite(target)) {
    return [null, JSON.stringify({ error: 'Invalid update parameters' })];
  }
  if (!doc.density || typeof doc.density !== 'object') {
    doc.density = {};
  }
  if (body.isBM === true || body.isBM === 'true') {
    doc.density[field + '_before_bm'] = doc.density[field];
  } else {
    doc.density[field + '_before_bm'] = 0;
  }
  doc.density[field] = target;
  return [doc, JSON.stringify({ success: true })];
}
