function (doc) {
  /* One row per stored sheet score of the scoring database.
     Key: [job database, scoring sheet id, side, sheet number].
     Value: [1, the sheet's score in percent], so that the built-in "_sum"
     gives [number of sheets, sum of their percentages] and the second
     element divided by the first is the average score in percent; the sums
     of both sides add up element by element.
     The sheet's percentage is its "total"; a document without one but with
     "scoreReached" of "scoreTotal" gives their percentage. Documents without
     a usable score, job, scoring sheet, side or sheet number are left out. */
  var number, percent;
  if (!doc.job || !doc.scoring_sheet || !doc.side) {
    return;
  }
  number = typeof doc.number === 'number' ? doc.number : parseInt(doc.number, 10);
  if (typeof number !== 'number' || isNaN(number)) {
    return;
  }
  if (typeof doc.total === 'number' && isFinite(doc.total)) {
    percent = doc.total;
  } else if (typeof doc.scoreTotal === 'number' && doc.scoreTotal > 0 && typeof doc.scoreReached === 'number') {
    percent = Math.round(doc.scoreReached / doc.scoreTotal * 100);
  } else {
    return;
  }
  emit([doc.job, doc.scoring_sheet, doc.side, number], [1, percent]);
}
