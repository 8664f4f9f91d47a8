function (head, req) {
  /* The spot colours of the listed ink-target rows (view "inktargets" with
     include_docs) as a CxF3 file: per colour its reflectance spectrum and
     its CIELAB aim (D50, 2 degrees). Spectra are stored in steps of 10 nm
     from their "start" (400 nm unless said). */
  var CXF = 'http://colorexchangeformat.com/CxF3-core';
  function two(n) {
    return (n < 10 ? '0' : '') + n;
  }
  function localTime() {
    var d = new Date();
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + 'T' +
      two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  }
  function xml(value) {
    return String(value === undefined || value === null ? '' : value)
      .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&apos;');
  }
  function number(value) {
    var n = Number(value);
    return value === null || value === undefined || value === '' || !isFinite(n) ? 0 : n;
  }
  /* The ink target of a row: the linked document, or the member of the
     target set's "inks" that the row names. */
  function inkOf(row) {
    if (row.value && typeof row.value === 'object' && row.value._id) {
      return row.doc || row.value;
    }
    if (row.doc && row.doc.inks && isArray(row.key) && row.doc.inks[row.key[1]]) {
      return row.doc.inks[row.key[1]];
    }
    return row.value && typeof row.value === 'object' ? row.value : null;
  }
  function build() {
    var objects = [];
    var row, ink, name, lab, spectrum, start, values, n = 0;
    while ((row = getRow())) {
      ink = inkOf(row);
      if (!ink || ink.type !== undefined && ink.type !== 'inktarget') {
        continue;
      }
      n++;
      name = ink.color !== undefined && ink.color !== null && ink.color !== '' ? ink.color : ink.color_id;
      objects.push('<cc:Object ObjectType="Standard" Name="' + xml(name) + '" Id="Object_' + n + '">');
      objects.push('<cc:ColorValues>');
      spectrum = ink.spectrum || {};
      values = isArray(spectrum.colorimetric) ? spectrum.colorimetric : [];
      if (values.length) {
        start = number(spectrum.start) || 400;
        objects.push('<cc:ReflectanceSpectrum ColorSpecification="CS_Spectrum" StartWL="' + start + '">' +
          values.map(number).join(' ') + '</cc:ReflectanceSpectrum>');
      }
      lab = ink.lab && isArray(ink.lab.target) ? ink.lab.target : [];
      if (lab.length >= 3) {
        objects.push('<cc:ColorCIELab ColorSpecification="CS_Lab">', '<cc:L>' + number(lab[0]) + '</cc:L>',
          '<cc:A>' + number(lab[1]) + '</cc:A>', '<cc:B>' + number(lab[2]) + '</cc:B>', '</cc:ColorCIELab>');
      }
      objects.push('</cc:ColorValues>', '</cc:Object>');
    }
    return [
      '<?xml version="1.0" encoding="UTF-8"?>',
      '<cc:CxF xmlns:cc="' + CXF + '">',
      '<cc:FileInformation>',
      '<cc:Creator>Velmora</cc:Creator>',
      '<cc:CreationDate>' + localTime() + '</cc:CreationDate>',
      '</cc:FileInformation>',
      '<cc:Resources>',
      '<cc:ObjectCollection>'
    ].concat(objects, [
      '</cc:ObjectCollection>',
      '<cc:ColorSpecificationCollection>',
      '<cc:ColorSpecification Id="CS_Lab">',
      '<cc:TristimulusSpec>',
      '<cc:Illuminant>D50</cc:Illuminant>',
      '<cc:Observer>2_Degree</cc:Observer>',
      '<cc:Method>E308</cc:Method>',
      '</cc:TristimulusSpec>',
      '<cc:MeasurementSpec>',
      '<cc:MeasurementType>Colorimetric_Reflectance</cc:MeasurementType>',
      '<cc:GeometryChoice>',
      '<cc:SingleAngle>',
      '<cc:IlluminationAngle>45</cc:IlluminationAngle>',
      '<cc:MeasurementAngle>0</cc:MeasurementAngle>',
      '</cc:SingleAngle>',
      '</cc:GeometryChoice>',
      '</cc:MeasurementSpec>',
      '</cc:ColorSpecification>',
      '<cc:ColorSpecification Id="CS_Spectrum">',
      '<cc:TristimulusSpec>',
      '<cc:Illuminant>D50</cc:Illuminant>',
      '<cc:Observer>2_Degree</cc:Observer>',
      '<cc:Method>E308</cc:Method>',
      '</cc:TristimulusSpec>',
      '<cc:MeasurementSpec>',
      '<cc:MeasurementType>Spectrum_Reflectance</cc:MeasurementType>',
      '<cc:GeometryChoice>',
      '<cc:SingleAngle>',
      '<cc:IlluminationAngle>45</cc:IlluminationAngle>',
      '<cc:MeasurementAngle>0</cc:MeasurementAngle>',
      '</cc:SingleAngle>',
      '</cc:GeometryChoice>',
      '<cc:WavelengthRange StartWL="400" Increment="10"/>',
      '</cc:MeasurementSpec>',
      '</cc:ColorSpecification>',
      '</cc:ColorSpecificationCollection>',
      '</cc:Resources>',
      '</cc:CxF>'
    ]).join('\n');
  }
  start({ headers: { 'Content-Type': 'application/xml' } });
  try {
    send(build());
  } catch (e) {
    send('<Error Message="' + xml(e && e.message ? e.message : e) + '"/>');
  }
}
