function (doc) {
  /* Midtone spread per sheet. */
  if (doc.type === 'processed-measurement' && !doc.IsDeleted && typeof doc.MidtoneSpread === 'number' &&
      isFinite(doc.MidtoneSpread) && doc.MidtoneSpread !== 0) {
    emit(doc.Number, doc.MidtoneSpread);
  }
}
