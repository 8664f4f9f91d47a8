function (doc) {
  /* Display colours of a sheet's patches in bar order as "R,G,B" texts. A
     patch number missing between two patches, and a patch without colour
     (R + G + B = 0), are shown white. */
  var white = '255,255,255';
  var colours = [];
  var i, n, p, rgb, r, g, b, previous = null;
  if (doc.type !== 'processed-measurement' || !isArray(doc.Patches)) {
    return;
  }
  for (i = 0; i < doc.Patches.length; i++) {
    p = doc.Patches[i] || {};
    n = parseInt(p.Number, 10);
    if (previous !== null && !isNaN(n)) {
      for (previous = previous + 1; previous < n; previous++) {
        colours.push(white);
      }
    }
    if (!isNaN(n)) {
      previous = n;
    }
    rgb = p.RGB || {};
    r = Number(rgb.R) || 0;
    g = Number(rgb.G) || 0;
    b = Number(rgb.B) || 0;
    colours.push(r + g + b === 0 ? white : r + ',' + g + ',' + b);
  }
  emit(doc.Number, colours);
}
