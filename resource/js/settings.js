// The settings panel: the language (also offered in the banner), starting with the session
// ("setautostart"; the assistant reports nothing back, so the page remembers the choice in its
// own setting "autostart"), the catalogue address ("configurl", empty for the bank's built-in
// one), and the software update check ("check_update": silent at start, with a box on request).
(function () {
  'use strict';

  var updateTimer = null;

  function setStatus(id, key, good) {
    var target = document.getElementById(id);
    target.textContent = key ? I18n.text(key) : '';
    target.setAttribute('data-i18n-key', key || '');
    target.className = 'status-text' + (good === true ? ' good' : good === false ? ' bad' : '');
  }

  function chooseLanguage(code) {
    if (code !== '0' && code !== '1' && code !== '2') return;
    if (code === I18n.code()) return;
    Bridge.post('save_setting', 'lang', code);
    I18n.apply(code);
    Journal.info('log_language', I18n.text('language_name'));
  }

  function syncLanguageChoices() {
    ['language-choice', 'settings-language'].forEach(function (id) {
      document.getElementById(id).value = I18n.code();
    });
  }

  // Addresses the assistant's loader reads: http, https and local files, written as one URL.
  function acceptableAddress(text) {
    if (text === '') return true;
    if (/\s/.test(text)) return false;
    var match = /^(https?|file):\/\/(.*)$/i.exec(text);
    if (!match) return false;
    if (match[1].toLowerCase() !== 'file' && !/^[^\/?#]+/.test(match[2])) return false;
    try {
      new URL(text);  // eslint-disable-line no-new
      return true;
    } catch (error) {
      return false;
    }
  }

  function saveAddress(text) {
    if (!acceptableAddress(text)) {
      setStatus('config-status', 'config_invalid', false);
      document.getElementById('config-url').setAttribute('aria-invalid', 'true');
      return;
    }
    document.getElementById('config-url').removeAttribute('aria-invalid');
    Bridge.post('save_setting', 'configurl', text);
    setStatus('config-status', text === '' ? 'config_default_saved' : 'config_saved', true);
    Journal.info(text === '' ? 'log_config_default' : 'log_config_saved', text);
  }

  function showUpdateProgress(percent) {
    var bar = document.getElementById('update-progress');
    bar.hidden = false;
    bar.setAttribute('aria-valuenow', String(percent));
    bar.querySelector('.fill').style.width = percent + '%';
    setStatus('update-status', 'update_downloading', null);
    if (updateTimer) clearTimeout(updateTimer);
    // The assistant opens the finished package itself; the bar goes once reports stop.
    updateTimer = setTimeout(function () {
      bar.hidden = true;
      setStatus('update-status', percent >= 100 ? 'update_downloaded' : '', percent >= 100);
    }, percent >= 100 ? 2000 : 15000);
  }

  window.Settings = {
    // The settings as stored (UpdateSettings_Now).
    apply: function (stored) {
      if (!stored || typeof stored !== 'object') return;
      if (typeof stored.configurl === 'string') {
        document.getElementById('config-url').value = stored.configurl;
      }
      document.getElementById('autostart').checked = stored.autostart === '1';
      if (typeof stored.keytype === 'string') UsbKey.setStoredType(stored.keytype);
    },

    start: function () {
      syncLanguageChoices();
      I18n.onChange(function () {
        syncLanguageChoices();
        ['config-status', 'update-status', 'net-test-status'].forEach(function (id) {
          var target = document.getElementById(id);
          var key = target.getAttribute('data-i18n-key');
          if (key) target.textContent = I18n.text(key);
        });
      });
      ['language-choice', 'settings-language'].forEach(function (id) {
        var choice = document.getElementById(id);
        choice.addEventListener('change', function () { chooseLanguage(choice.value); });
      });

      var autostart = document.getElementById('autostart');
      autostart.addEventListener('change', function () {
        var on = autostart.checked ? '1' : '0';
        Bridge.post('setautostart', on);
        Bridge.post('save_setting', 'autostart', on);
        Journal.info(autostart.checked ? 'log_autostart_on' : 'log_autostart_off');
      });

      var address = document.getElementById('config-url');
      document.getElementById('config-form').addEventListener('submit', function (event) {
        event.preventDefault();
        address.value = address.value.trim();
        saveAddress(address.value);
      });
      document.getElementById('config-reset').addEventListener('click', function () {
        address.value = '';
        saveAddress('');
      });
      document.getElementById('net-test').addEventListener('click', function () {
        setStatus('net-test-status', 'net_unknown', null);
        Catalogue.retry();
      });
      Bridge.on('check_net', function (flag) {
        var reachable = String(flag) === '1';
        setStatus('net-test-status', reachable ? 'net_ok' : 'net_fail', reachable);
      });

      document.getElementById('update-check').addEventListener('click', function () {
        Journal.info('log_update_check');
        Bridge.post('check_update', '0');
      });
      Bridge.on('setprogress', function (param, tag, value) {
        if (String(param) !== 'self' || String(tag) !== '0') return;
        var percent = parseInt(value, 10);
        if (percent >= 0) showUpdateProgress(Math.min(100, percent));
      });
      Bridge.on('UpdateSettings_Now', Settings.apply);
      Bridge.on('Software_Page', function () {
        document.getElementById('removal-notice').hidden = false;
        Journal.info('log_removing');
      });
    }
  };
})();
