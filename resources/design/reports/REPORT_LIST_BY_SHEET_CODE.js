function (head, req) {
  /* The rows' values by sheet number: a key "Front_0000005" gives 5. */
  var out = {};
  var row = getRow();
  var key;
  while (row) {
    key = String(row.key);
    out[parseInt(key.substring(key.indexOf('_') + 1), 10)] = row.value;
    row = getRow();
  }
  start({ headers: { 'Content-Type': 'application/json' } });
  send(JSON.stringify(out));
}
