function (doc, req) {
  /* Restores the CIELAB target an OK sheet replaced. */
  if (!doc || doc.type !== 'inktarget' || !doc.lab_standard ||
      !isArray(doc.lab_standard.target) || doc.lab_standard.target.length === 0) {
    return [null, JSON.stringify({ status: 'No change' })];
  }
  doc.lab = doc.lab_standard;
  delete doc.lab_standard;
  return [doc, JSON.stringify({ status: 'Updated' })];
}
