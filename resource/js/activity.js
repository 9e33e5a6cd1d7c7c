// Lists every page callback as it arrives, newest first, as plain text.
(function () {
  'use strict';

  var kMaxEntries = 200;

  function describe(args) {
    return args.map(function (arg) {
      return typeof arg === 'string' ? JSON.stringify(arg) : JSON.stringify(arg) || String(arg);
    }).join(', ');
  }

  function add(name, args) {
    var list = document.getElementById('activity-list');
    var entry = document.createElement('li');
    var time = document.createElement('time');
    time.textContent = new Date().toLocaleTimeString(document.documentElement.lang);
    var call = document.createElement('code');
    call.textContent = name + '(' + describe(args) + ')';
    entry.appendChild(time);
    entry.appendChild(call);
    list.insertBefore(entry, list.firstChild);
    while (list.children.length > kMaxEntries) list.removeChild(list.lastChild);
    document.getElementById('activity-empty').hidden = true;
  }

  window.Activity = {
    start: function () { Bridge.on('*', add); }
  };
})();
