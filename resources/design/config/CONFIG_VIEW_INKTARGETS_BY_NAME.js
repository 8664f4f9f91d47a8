function (doc) {
  /* Spot ink targets of every target set by name: the colour id without
     blanks, upper-cased, as a scan's ink name is looked up. */
  var name;
  if (doc.type !== 'inktarget') {
    return;
  }
  name = doc.color_id !== undefined && doc.color_id !== null && doc.color_id !== '' ?
    doc.color_id : doc.color;
  if (name !== undefined && name !== null && name !== '') {
    emit(String(name).replace(/ /g, '').toUpperCase(), null);
  }
}
