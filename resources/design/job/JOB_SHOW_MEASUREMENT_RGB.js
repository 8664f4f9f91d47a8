function (doc, req) {
  /* Display colours of a measurement's patches in bar order as "R,G,B"
     texts. A patch number missing between two patches is shown white, and
     so is a paper or unnamed patch without colour (R + G + B = 0). */
  var white = '255,255,255';
  var colours = [];
  var i, n, p, rgb, r, g, b, previous = null;
  if (!doc) {
    return { code: 404, json: { error: 'not_found', reason: 'missing' } };
  }
  var patches = isArray(doc.Patches) ? doc.Patches : [];
  for (i = 0; i < patches.length; i++) {
    p = patches[i] || {};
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
    if (r + g + b === 0 && (p.InkName === 'N/A' || p.InkName === '' || p.InkName === 'paper' ||
        p.InkName === undefined || p.InkName === null)) {
      colours.push(white);
    } else {
      colours.push(r + ',' + g + ',' + b);
    }
  }
  return { json: colours };
}
