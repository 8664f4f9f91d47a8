function (doc) {
  /* The ink keys under the first and the last patch of a sheet. */
  if (doc.type !== 'processed-measurement' || !isArray(doc.Patches) || doc.Patches.length === 0) {
    return;
  }
  var first = doc.Patches[0] || {};
  var last = doc.Patches[doc.Patches.length - 1] || {};
  emit(doc.Number, [first.Key, last.Key]);
}
