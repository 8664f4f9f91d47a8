function (doc, req) {
  /* The colour bar as the press console's XML description; press, status
     and ink targets come as the JSON request body. */
  var exportsLib = require('lib/exports');
  var body;
  try {
    body = JSON.parse(req && req.body ? req.body : '{}');
    return {
      headers: { 'Content-Type': 'application/xml' },
      body: exportsLib.GraphoMetronicColorbar(body.press, body.status, body.inktargets, doc).join('\n')
    };
  } catch (e) {
    return {
      headers: { 'Content-Type': 'application/xml' },
      body: '<Error>' + exportsLib.xml(e && e.message !== undefined ? e.message : e) + '</Error>'
    };
  }
}
