function (doc) {
  if (doc._id === 'press' || doc._id === 'status' || doc._id === 'targetset') {
    emit(doc._id, null);
  }
}
