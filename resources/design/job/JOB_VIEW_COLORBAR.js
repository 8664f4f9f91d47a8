function (doc) {
  /* What a scan command of one side needs, keyed by side: the press, the
     side's colour bar, the dominant channel of each ink and the job status. */
  if (doc._id === 'press') {
    emit('Front', 'press');
    emit('Back', 'press');
  } else if (doc._id === 'colorbar_front') {
    emit('Front', 'colorbar');
  } else if (doc._id === 'colorbar_back') {
    emit('Back', 'colorbar');
  } else if (doc._id === 'status') {
    emit('Front', 'status');
    emit('Back', 'status');
  } else if (doc.type === 'inktarget' && doc.dominant_channel) {
    emit('Front', { ink: doc.color_id, density: doc.dominant_channel });
    emit('Back', { ink: doc.color_id, density: doc.dominant_channel });
  }
}
