function (doc) {
  /* The documents an export of one sheet needs, keyed so that the caller can
     select them with "keys": the fixed documents, the ink targets, the colour
     bars by side and the measurements by sheet number. */
  if (doc._id === 'status') {
    emit('status', null);
  } else if (doc._id === 'press') {
    emit('press', null);
  } else if (doc._id === 'oksheet') {
    emit('oksheet', null);
  } else if (doc._id === 'colorbar_front') {
    emit('Front', 'colorbar');
  } else if (doc._id === 'colorbar_back') {
    emit('Back', 'colorbar');
  } else if (doc.type === 'inktarget') {
    emit('ink', null);
  } else if (doc.type === 'targetset') {
    emit('targetset', null);
  } else if (doc.type === 'processed-measurement' || doc.type === 'inline-measurement') {
    emit(doc.Number, null);
  }
}
