function (doc) {
  /* Ink targets of the job keyed by their press unit ("1", "2", ...), or by
     their colour id when they sit on no unit. */
  function tolerance(member, fallback) {
    return member && isArray(member.tolerance) ? member.tolerance : fallback;
  }
  if (doc.type !== 'inktarget') {
    return;
  }
  var unit = parseInt(doc.unit_number, 10);
  emit(unit ? String(unit) : doc.color_id, {
    name: doc.color,
    color_id: doc.color_id,
    density: doc.density,
    channel: doc.channel,
    hex: doc.hex,
    hex_text: doc.hex_text,
    lab_target: doc.lab ? doc.lab.target : null,
    dotgain: doc.dotgain,
    delta_e_formula: doc.delta_e_formula,
    tvi_formula: doc.tvi_formula,
    deltae: tolerance(doc.delta_e, []),
    deltah: tolerance(doc.delta_h, []),
    wdl: tolerance(doc.wdl, [0, 0]),
    wdl_max: tolerance(doc.wdl_max, [0, 0]),
    wdch: tolerance(doc.wdch, [0, 0]),
    wdch_max: tolerance(doc.wdch_max, [0, 0]),
    lab_g7: doc.lab_g7 || {},
    ndpc_100: doc.ndpc_100 || 0
  });
}
