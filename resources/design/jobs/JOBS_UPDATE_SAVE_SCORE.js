function (doc, req) {
  /* Stores a job's score report in its index document: the total and its
     colour as the current score, the report itself with the colour codes of
     its scoring sheet as "thresholds" and without the sheet. */
  var report, key, stored;
  if (!doc || typeof doc.db_name !== 'string') {
    return [null, JSON.stringify({ error: 'No available job' })];
  }
  try {
    report = JSON.parse(req.body);
  } catch (e) {
    return [null, JSON.stringify({ error: 'Invalid json payload' })];
  }
  if (!report || typeof report !== 'object' || isArray(report) ||
      typeof report.total !== 'number' || !isFinite(report.total)) {
    return [null, JSON.stringify({ error: 'Invalid update parameters' })];
  }
  stored = {};
  for (key in report) {
    if (report.hasOwnProperty(key) && key !== 'scoring') {
      stored[key] = report[key];
    }
  }
  stored.thresholds = report.scoring && typeof report.scoring === 'object' &&
    report.scoring.color_codes !== undefined ? report.scoring.color_codes : null;
  doc.current_scoring = report.total;
  doc.current_scoring_color = typeof report.total_color === 'string' ? report.total_color : '';
  doc.report = stored;
  return [doc, JSON.stringify({ success: true })];
}
