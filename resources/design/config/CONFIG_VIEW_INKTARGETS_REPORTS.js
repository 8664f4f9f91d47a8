function (doc) {
  /* Spot ink targets by [target-set id, name]; the name is the colour id
     without blanks, upper-cased, as a scan's ink name is looked up. */
  var name;
  if (doc.type !== 'inktarget' || doc.targetset_id === undefined || doc.targetset_id === null ||
      doc.targetset_id === '') {
    return;
  }
  name = doc.color_id !== undefined && doc.color_id !== null && doc.color_id !== '' ?
    doc.color_id : doc.color;
  if (name !== undefined && name !== null && name !== '') {
    emit([doc.targetset_id, String(name).replace(/ /g, '').toUpperCase()], null);
  }
}
