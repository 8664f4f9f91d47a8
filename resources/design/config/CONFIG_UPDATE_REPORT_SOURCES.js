function (doc, req) {
  /* Keeps the latest import of each hot folder in the current-report
     document: sources_status[source_folder] takes the posted job name,
     colour and sheet number, and the job and sheet scores unless they are
     -1 (left unchanged). A missing document is created. */
  var body, folder, entry, key, result, i;
  var fields = ['job_name', 'source_folder', 'color', 'number'];
  var scores = ['job_score', 'sheet_score'];
  function failure(reason) {
    return [null, { code: 400, json: { error: 'bad_request', reason: reason } }];
  }
  try {
    body = JSON.parse(req.body);
  } catch (e) {
    return failure('Invalid json payload');
  }
  if (!body || typeof body !== 'object' || isArray(body) || typeof body.source_folder !== 'string' ||
      body.source_folder === '') {
    return failure('Invalid json payload');
  }
  if (!doc && !req.id) {
    return failure('Document id missing');
  }
  result = {};
  if (doc) {
    for (key in doc) {
      if (doc.hasOwnProperty(key)) {
        result[key] = doc[key];
      }
    }
  } else {
    result._id = req.id;
  }
  if (!result.sources_status || typeof result.sources_status !== 'object' ||
      isArray(result.sources_status)) {
    result.sources_status = {};
  } else {
    result.sources_status = JSON.parse(JSON.stringify(result.sources_status));
  }
  folder = body.source_folder;
  entry = result.sources_status.hasOwnProperty(folder) && result.sources_status[folder] &&
    typeof result.sources_status[folder] === 'object' ? result.sources_status[folder] : {};
  for (i = 0; i < fields.length; i++) {
    if (body.hasOwnProperty(fields[i])) {
      entry[fields[i]] = body[fields[i]];
    }
  }
  for (i = 0; i < scores.length; i++) {
    if (body.hasOwnProperty(scores[i]) && Number(body[scores[i]]) !== -1) {
      entry[scores[i]] = body[scores[i]];
    }
  }
  result.sources_status[folder] = entry;
  return [result, { json: { ok: true } }];
}
