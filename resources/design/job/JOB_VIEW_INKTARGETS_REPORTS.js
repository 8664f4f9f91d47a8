function (doc) {
  /* Ink targets the reports show, keyed by colour id: every ink on a press
     unit, plus the paper, overprint, grey and empty targets. */
  var sharedIds = ['paper', 'cm', 'my', 'cy', 'cmy', 'cmy1', 'cmy2', 'cmy3', 'cmy4', 'cmy5', 'empty'];
  function tolerance(member, fallback) {
    return member && isArray(member.tolerance) ? member.tolerance : fallback;
  }
  if (doc.type !== 'inktarget') {
    return;
  }
  if (!parseInt(doc.unit_number, 10) && sharedIds.indexOf(doc.color_id) < 0) {
    return;
  }
  emit(doc.color_id, {
    name: doc.color,
    color_id: doc.color_id,
    density: doc.density,
    channel: doc.channel,
    hex: doc.hex,
    hex_text: doc.hex_text,
    lab_target: doc.lab ? doc.lab.target : null,
    dotgain: doc.dotgain,
    delta_e_formula: doc.delta_e_formula,
    deltae: tolerance(doc.delta_e, []),
    wdl: tolerance(doc.wdl, [0, 0]),
    wdl_max: tolerance(doc.wdl_max, [0, 0]),
    wdch: tolerance(doc.wdch, [0, 0]),
    wdch_max: tolerance(doc.wdch_max, [0, 0]),
    lab_g7: doc.lab_g7 || {}
  });
}
