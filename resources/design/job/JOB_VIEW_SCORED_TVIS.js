function (doc) {
  /* The tone value tints a colour bar scores, per side. */
  if (doc.type !== 'colorbar' || !doc.raster) {
    return;
  }
  emit(doc._id === 'colorbar_back' ? 'Back' : 'Front',
    [doc.raster.Quarter || 0, doc.raster.Half || 0, doc.raster.TriQuarter || 0]);
}
