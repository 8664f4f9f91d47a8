function (head, req) {
  /* Spot-scan command for the scanner, built on the row valued
     "colorbar". */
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
  function build() {
    var colorbar = null;
    var row, length;
    while ((row = getRow())) {
      if (row.value === 'colorbar' && row.doc) {
        colorbar = row.doc;
      }
    }
    if (!colorbar) {
      throw new Error('No colorbar found');
    }
    length = colorbar.length === undefined || colorbar.length === null ? '' : String(colorbar.length);
    return [
      '<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" xmlns:zq="http://www.zq-velmora.com/schema/velmora"' +
        ' SenderID="Color Measurement System" Version="1.3">',
      '<ColorControlStrip ID="r0052" Class="Parameter" Status="Available" DescriptiveName="currentf.cbf"' +
        ' StripType="currentf.cbf" Center="" Size="' + xml('[' + length + '000 0]') + '"/>',
      '<Command ID="cmd.1" Type="Resource" Time="' + localTime() + '">',
      '<zq:measurementtype Mode="SpotColor" Length=""/>',
      '</Command>',
      '</JMF>'
    ].join('\n');
  }
  start({ headers: { 'Content-Type': 'application/xml' } });
  try {
    send(build());
  } catch (e) {
    send('<Error Message="' + xml(e && e.message ? e.message : e) + '"/>');
  }
}
