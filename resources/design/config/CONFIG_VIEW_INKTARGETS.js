function (doc) {
  /* Ink targets by [target-set id, colour id]. A stand-alone ink-target
     document is its own value, so the value's "_id" names it (and
     include_docs gives it). An ink target held in a target set's "inks"
     is emitted by the target set with a copy of the ink target without
     "_id" and "_rev" as value; include_docs then gives the target set. */
  var colorId, ink, copy, key;
  if (doc.type === 'inktarget') {
    if (doc.targetset_id !== undefined && doc.targetset_id !== null && doc.targetset_id !== '') {
      emit([doc.targetset_id, doc.color_id], doc);
    }
    return;
  }
  if ((doc.type === 'targetset' || doc.type === 'spot-targetset') && doc.inks &&
      typeof doc.inks === 'object' && !isArray(doc.inks)) {
    for (colorId in doc.inks) {
      ink = doc.inks[colorId];
      if (!doc.inks.hasOwnProperty(colorId) || !ink || typeof ink !== 'object') {
        continue;
      }
      copy = {};
      for (key in ink) {
        if (ink.hasOwnProperty(key) && key !== '_id' && key !== '_rev') {
          copy[key] = ink[key];
        }
      }
      emit([doc._id, colorId], copy);
    }
  }
}
