function (doc) {
  /* Logged CTP exports by [press, target set, time of the export]. */
  if (doc.type === 'log') {
    emit([doc.press, doc.targetset, doc.timestamp], null);
  }
}
