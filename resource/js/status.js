// The banner's server state (the catalogue loaded at start, later probes) and the footer's
// facts about this computer (operating system, web engine, catalogue size).
(function () {
  'use strict';

  var os = null;
  var engine = null;
  var server = 'unknown';  // ok | fail | unknown

  function renderServer() {
    var pill = document.getElementById('network-state');
    pill.className = 'pill state-' + server;
    pill.setAttribute('data-state', server);
    pill.textContent = I18n.text(server === 'ok' ? 'net_ok' : server === 'fail' ? 'net_fail'
                                                                          : 'net_unknown');
    pill.title = I18n.text('network');
  }

  function renderFacts() {
    document.getElementById('os-version').textContent =
        os === null ? '…' : os || I18n.text('unknown');
    document.getElementById('engine-version').textContent =
        engine === null ? '…' : engine ? 'WebKitGTK ' + engine : I18n.text('unknown');
    var count = Catalogue.rows().length;
    var catalogue = document.getElementById('catalogue-state');
    catalogue.textContent = Catalogue.loaded() ? I18n.format('items', String(count))
                                               : I18n.text('not_loaded');
    catalogue.setAttribute('data-count', String(count));
  }

  function setServer(flag) {
    var next = String(flag) === '1' ? 'ok' : 'fail';
    if (next !== server) Journal[next === 'ok' ? 'good' : 'bad']('log_server_' + next);
    server = next;
    renderServer();
  }

  window.Status = {
    start: function () {
      Bridge.on('check_macos', function (text) {
        os = String(text);
        renderFacts();
      });
      Bridge.on('check_useragent', function (text) {
        engine = String(text);
        renderFacts();
      });
      // setBottomNet tells whether the catalogue was fetched at start, check_net whether the
      // server answers now.
      Bridge.on('setBottomNet', setServer);
      Bridge.on('check_net', setServer);
      Catalogue.onChange(function (row) { if (row === null) renderFacts(); });
      I18n.onChange(function () {
        renderServer();
        renderFacts();
      });
      renderServer();
      renderFacts();
    }
  };
})();
