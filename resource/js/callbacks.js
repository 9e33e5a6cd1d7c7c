// Every function the assistant calls in the page. Each only hands its arguments to the
// listeners of the features (Bridge.on), so that a feature module never redefines a global.
(function () {
  'use strict';

  var names = [
    'check_macos', 'check_useragent', 'set_sys', 'AddCheckitem', 'check_net',
    'UpdateSettings_Now', 'set_key', 'set_keyinfo', 'setIteminfo', 'setkeyinfo',
    'setBottomNet', 'setprogress', 'calldequeue', 'fix_single_callback', 'fix_all_callback',
    'Software_Page', 'setkeytype'
  ];

  names.forEach(function (name) {
    window[name] = function () {
      Bridge.received(name, Array.prototype.slice.call(arguments));
    };
  });

  Bridge.callbackNames = names.slice();
})();
