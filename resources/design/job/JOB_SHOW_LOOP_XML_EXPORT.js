function (doc, req) {
  /* The JMF message of one measurement; the other documents it needs come
     as the JSON request body {status, press, targetset, colorbar, oksheet,
     inktargets}. */
  var exportsLib = require('lib/exports');
  return { headers: { 'Content-Type': 'application/xml' }, body: exportsLib.loopXML(doc, req).join('\n') };
}
