function (keys, values, rereduce) {
  /* Sums values member by member: numbers add, arrays by position (the
     longer one sets the length), objects by member; a member only one value
     has is taken as it is. Sums of sums are made the same way. */
  function add(a, b) {
    var out, i, k;
    if (a === undefined || a === null) {
      return b;
    }
    if (b === undefined || b === null) {
      return a;
    }
    if (typeof a === 'number' && typeof b === 'number') {
      return a + b;
    }
    if (isArray(a) && isArray(b)) {
      out = [];
      for (i = 0; i < Math.max(a.length, b.length); i++) {
        out.push(add(a[i], b[i]));
      }
      return out;
    }
    if (typeof a === 'object' && typeof b === 'object' && !isArray(a) && !isArray(b)) {
      out = {};
      for (k in a) {
        if (a.hasOwnProperty(k)) {
          out[k] = a[k];
        }
      }
      for (k in b) {
        if (b.hasOwnProperty(k)) {
          out[k] = add(out[k], b[k]);
        }
      }
      return out;
    }
    return a;
  }
  var total = null;
  var i;
  for (i = 0; i < values.length; i++) {
    total = add(total, values[i]);
  }
  return total;
}
