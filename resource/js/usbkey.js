// The USB key panel: the family of the attached key ("check_keytype" → set_key), the kind of
// key last plugged in (setkeytype, and the stored "keytype"), the key kinds the catalogue
// registers (setkeyinfo from the "loadxml" prompt), and the certificate report of the key
// ("getkeyinfo" → set_keyinfo) with each certificate's validity shown plainly.
(function () {
  'use strict';

  var kSoonDays = 30;
  var kDayMs = 86400000;

  var family = null;     // last set_key code, as text
  var plugged = '';      // type text of the key last plugged in
  var report = null;     // last certificate report, parsed
  var reading = false;

  function element(tag, className, text) {
    var created = document.createElement(tag);
    if (className) created.className = className;
    if (text !== undefined) created.textContent = text;
    return created;
  }

  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  // The report's lists, joined by "|".
  function split(text) {
    return typeof text === 'string' && text !== '' ? text.split('|') : [];
  }

  // "YYYY-MM-DD HH:MM:SS" in local time, as the report writes validity; null otherwise.
  function parseTime(text) {
    var match = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(text || '');
    if (!match) return null;
    return new Date(+match[1], +match[2] - 1, +match[3], +match[4], +match[5], +match[6]);
  }

  // The subject or issuer text ("C=CN,CN=Name,O=Bank,") made readable.
  function readableName(text) {
    return String(text || '').replace(/,$/, '').split(/,(?=[A-Za-z][A-Za-z0-9.]*=)/).join(', ');
  }

  function commonName(text) {
    var match = /(?:^|,)CN=([^,]*)/.exec(String(text || ''));
    return match ? match[1] : '';
  }

  // The validity of one certificate: {state: valid|soon|expired|future|unknown, days}.
  function validity(startText, endText, now) {
    var start = parseTime(startText);
    var end = parseTime(endText);
    if (!end) return { state: 'unknown', days: 0 };
    if (end.getTime() <= now.getTime()) return { state: 'expired', days: 0 };
    if (start && start.getTime() > now.getTime()) return { state: 'future', days: 0 };
    var days = Math.floor((end.getTime() - now.getTime()) / kDayMs);
    return { state: days < kSoonDays ? 'soon' : 'valid', days: days };
  }

  function certificates(parsed) {
    var serials = split(parsed.sn);
    var subjects = split(parsed.certSub);
    var issuers = split(parsed.certIsu);
    var starts = split(parsed.certstart);
    var ends = split(parsed.certend);
    var count = Math.max(serials.length, subjects.length, issuers.length, starts.length,
                         ends.length);
    var list = [];
    for (var i = 0; i < count; i++) {
      list.push({ serial: serials[i] || '', subject: subjects[i] || '', issuer: issuers[i] || '',
                  start: starts[i] || '', end: ends[i] || '' });
    }
    return list;
  }

  function fact(list, labelKey, value) {
    list.appendChild(element('dt', '', I18n.text(labelKey)));
    list.appendChild(element('dd', '', value === '' ? '—' : value));
  }

  function validityText(v) {
    if (v.state === 'soon') return I18n.format('validity_soon', String(v.days));
    return I18n.text('validity_' + v.state);
  }

  function renderCertificate(cert, now) {
    var card = element('article', 'certificate');
    var v = validity(cert.start, cert.end, now);
    card.setAttribute('data-validity', v.state);
    var head = element('header', '');
    head.appendChild(element('h4', '', commonName(cert.subject) || I18n.text('cert_untitled')));
    head.appendChild(element('span', 'validity validity-' + v.state, validityText(v)));
    card.appendChild(head);
    var facts = element('dl', 'facts');
    fact(facts, 'cert_serial', cert.serial);
    fact(facts, 'cert_subject', readableName(cert.subject));
    fact(facts, 'cert_issuer', readableName(cert.issuer));
    fact(facts, 'cert_period_label', cert.start === '' && cert.end === ''
        ? '' : I18n.format('cert_period', cert.start, cert.end));
    card.appendChild(facts);
    return card;
  }

  function renderReport() {
    var box = document.getElementById('cert-report');
    clear(box);
    box.setAttribute('data-state', reading ? 'reading' : report ? 'read' : 'none');
    if (reading) {
      box.appendChild(element('p', 'quiet', I18n.text('cert_reading')));
      return;
    }
    if (!report) {
      box.appendChild(element('p', 'quiet', I18n.text('cert_not_read')));
      return;
    }
    var serials = split(report.ukeysn).filter(function (s) { return s !== ''; });
    var driver = typeof report.name === 'string' ? report.name : '';
    if (serials.length > 0 || driver !== '') {
      var keyFacts = element('dl', 'facts key-facts');
      fact(keyFacts, 'key_serials', serials.join(', '));
      fact(keyFacts, 'key_driver', driver);
      box.appendChild(keyFacts);
    }
    var list = certificates(report);
    if (list.length === 0) {
      box.appendChild(element('p', 'quiet', I18n.text('cert_none')));
      return;
    }
    var now = new Date();
    list.forEach(function (cert) { box.appendChild(renderCertificate(cert, now)); });
  }

  function familyKey() {
    if (family === null) return 'key_not_probed';
    var key = 'key_family_' + family;
    return I18n.has(key) ? key : 'key_family_unknown';
  }

  function renderFamily() {
    var target = document.getElementById('key-family');
    target.textContent = I18n.text(familyKey());
    target.setAttribute('data-code', family === null ? '' : family);
  }

  function renderPlugged() {
    var target = document.getElementById('key-plugged');
    if (plugged === '') {
      target.textContent = I18n.text('key_none_seen');
      return;
    }
    var name = Catalogue.keyName(plugged);
    target.textContent = name ? I18n.format('key_kind_named', name, plugged)
                              : I18n.format('key_kind', plugged);
  }

  function renderKinds() {
    var body = document.getElementById('key-kinds');
    clear(body);
    var kinds = Catalogue.keys().filter(function (k) { return !!k; });
    document.getElementById('key-kinds-empty').hidden = kinds.length > 0;
    document.getElementById('key-kinds-table').hidden = kinds.length === 0;
    kinds.forEach(function (kind) {
      var row = element('tr', kind.type !== '' && kind.type === plugged ? 'plugged' : '');
      row.appendChild(element('td', '', kind.name));
      row.appendChild(element('td', '', kind.type));
      row.appendChild(element('td', 'mono', kind.keyid));
      body.appendChild(row);
    });
  }

  function renderAll() {
    renderFamily();
    renderPlugged();
    renderKinds();
    renderReport();
  }

  function readCertificates() {
    if (reading) return;
    reading = true;
    var button = document.getElementById('cert-read');
    // The report takes the keyboard focus from the button it disables: it is where the answer
    // will show.
    if (document.activeElement === button) document.getElementById('cert-report').focus();
    button.disabled = true;
    renderReport();
    Journal.info('log_cert_reading');
    if (!Bridge.post('getkeyinfo')) {
      reading = false;
      document.getElementById('cert-read').disabled = false;
      renderReport();
    }
  }

  function onReport(text) {
    var parsed = null;
    try {
      parsed = JSON.parse(text);
    } catch (error) {
      parsed = null;
    }
    reading = false;
    document.getElementById('cert-read').disabled = false;
    report = parsed && typeof parsed === 'object' ? parsed : {};
    var list = certificates(report);
    var now = new Date();
    if (list.length === 0) {
      Journal.info('log_cert_none');
    } else {
      Journal.info('log_cert_read', String(list.length));
    }
    list.forEach(function (cert) {
      var v = validity(cert.start, cert.end, now);
      var name = commonName(cert.subject) || cert.serial;
      if (v.state === 'expired') Journal.bad('log_cert_expired', name, cert.end);
      if (v.state === 'soon') Journal.bad('log_cert_soon', name, String(v.days));
    });
    renderReport();
  }

  window.UsbKey = {
    // Exposed for the page's own checks of validity rules.
    validity: validity,

    // The stored "keytype" (load_settings) shows the key last seen in an earlier run.
    setStoredType: function (type) {
      if (plugged === '' && typeof type === 'string') {
        plugged = type;
        renderPlugged();
        renderKinds();
      }
    },

    start: function () {
      Bridge.on('set_key', function (code) {
        family = String(code);
        renderFamily();
        Journal.info('log_key_family', { key: familyKey() });
      });
      Bridge.on('setkeytype', function (type) {
        plugged = String(type);
        renderPlugged();
        renderKinds();
        var name = Catalogue.keyName(plugged);
        if (name) {
          Journal.good('log_key_plugged_named', name, plugged);
        } else {
          Journal.good('log_key_plugged', plugged);
        }
        Bridge.post('check_keytype');
      });
      Bridge.on('set_keyinfo', function (text) { onReport(String(text)); });
      Catalogue.onChange(function (row) { if (row === null) renderAll(); });
      I18n.onChange(renderAll);
      document.getElementById('key-detect').addEventListener('click', function () {
        Bridge.post('check_keytype');
      });
      document.getElementById('cert-read').addEventListener('click', readCertificates);
      renderAll();
    }
  };
})();
