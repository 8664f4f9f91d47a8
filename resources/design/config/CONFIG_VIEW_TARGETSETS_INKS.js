function (doc) {
  /* The stand-alone ink-target documents of each target set, keyed
     [1, target-set id], each document as its own value (with "_id",
     "_rev" and "color_id", ready to be saved back). */
  if (doc.type === 'inktarget' && doc.targetset_id !== undefined && doc.targetset_id !== null &&
      doc.targetset_id !== '') {
    emit([1, doc.targetset_id], doc);
  }
}
