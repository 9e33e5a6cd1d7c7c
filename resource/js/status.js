// This computer's facts (operating system, web engine), the bank server's reachability, the
// catalogue's size and the language choice.
(function () {
  'use strict';

  function show(id, text) {
    var element = document.getElementById(id);
    element.removeAttribute('data-i18n');
    element.textContent = text;
  }

  function showKey(id, key) {
    var element = document.getElementById(id);
    element.setAttribute('data-i18n', key);
    element.textContent = I18n.text(key);
  }

  function showNetwork(flag) {
    var element = document.getElementById('network-state');
    var reachable = flag === '1';
    element.className = 'state ' + (reachable ? 'ok' : 'fail');
    showKey('network-state', reachable ? 'net_ok' : 'net_fail');
  }

  function showCatalogue(listing) {
    var items = null;
    try { items = JSON.parse(listing); } catch (e) { items = null; }
    if (Array.isArray(items)) {
      show('catalogue-state', items.length + ' ' + I18n.text('items'));
      document.getElementById('catalogue-state').setAttribute('data-count', items.length);
    } else {
      showKey('catalogue-state', 'not_loaded');
    }
  }

  function chooseLanguage(code) {
    Bridge.post('save_setting', 'lang', code);
    I18n.apply(code);
  }

  window.Status = {
    start: function () {
      Bridge.on('check_macos', function (text) { show('os-version', text || I18n.text('unknown')); });
      Bridge.on('check_useragent', function (text) {
        show('engine-version', text ? 'WebKitGTK ' + text : I18n.text('unknown'));
      });
      Bridge.on('setBottomNet', showNetwork);
      Bridge.on('check_net', showNetwork);
      Bridge.on('AddCheckitem', showCatalogue);

      var stored = Bridge.ask('load_setting', 'lang', '0');
      var code = stored === '1' || stored === '2' ? stored : '0';
      var choice = document.getElementById('language-choice');
      choice.value = code;
      I18n.apply(code);
      choice.addEventListener('change', function () { chooseLanguage(choice.value); });

      document.getElementById('check-network').addEventListener('click', function () {
        showKey('network-state', 'net_unknown');
        Bridge.post('loadxml');
      });

      Bridge.post('getmacos');
      Bridge.post('GetUserAgent');
    }
  };
})();
