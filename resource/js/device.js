// The device panel: the device record ("Getdeviceinfo", read when the panel is first shown and
// on request) and the usage record ("Getcollect", only on request, since each collection is
// recorded by the assistant as the latest one).
(function () {
  'use strict';

  var kDeviceFields = [
    ['device_name', 'dev_name'], ['device_type', 'dev_type'], ['os', 'dev_os'],
    ['device_ip', 'dev_ip'], ['device_ipv6', 'dev_ipv6'], ['mac', 'dev_mac'],
    ['disk', 'dev_disk'], ['sn', 'dev_sn'], ['device_id', 'dev_id']
  ];
  var kCollectFields = [
    ['identify', 'col_time'], ['vitality', 'col_vitality'], ['ip', 'dev_ip'],
    ['externalip', 'col_externalip'], ['mac', 'dev_mac'], ['ov', 'dev_os'],
    ['ovdetails', 'dev_type'], ['sv', 'col_sv'], ['uuid', 'dev_id']
  ];

  var device = null;
  var collect = null;

  function parse(answer) {
    if (typeof answer !== 'string') return null;
    try {
      var parsed = JSON.parse(answer);
      return parsed && typeof parsed === 'object' ? parsed : null;
    } catch (error) {
      return null;
    }
  }

  function text(value) {
    return typeof value === 'string' ? value : value === undefined || value === null
        ? '' : String(value);
  }

  function pad(number) {
    return (number < 10 ? '0' : '') + number;
  }

  // Seconds since 1970 as local "YYYY-MM-DD HH:MM:SS", as the page writes times elsewhere.
  function localTime(seconds) {
    var d = new Date(seconds * 1000);
    return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' +
        pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds());
  }

  function shown(record, name) {
    var value = text(record[name]);
    if (name === 'identify' && /^\d+$/.test(value)) return localTime(parseInt(value, 10));
    if (name === 'vitality') {
      return value === '1' ? I18n.text('col_vitality_first') : I18n.text('col_vitality_again');
    }
    return value;
  }

  // A record shows as a definition list; before there is one, a line says how to get it.
  function render(listId, fields, record) {
    var list = document.getElementById(listId);
    while (list.firstChild) list.removeChild(list.firstChild);
    list.hidden = !record;
    document.getElementById(listId + '-empty').hidden = !!record;
    if (!record) return;
    fields.forEach(function (field) {
      // The IPv6 member repeats the IPv4 list; it is shown only where it says something else.
      if (field[0] === 'device_ipv6' && text(record.device_ipv6) === text(record.device_ip)) {
        return;
      }
      var dt = document.createElement('dt');
      dt.textContent = I18n.text(field[1]);
      var value = document.createElement('dd');
      value.setAttribute('data-field', field[0]);
      var content = shown(record, field[0]);
      value.textContent = content === '' ? '—' : content;
      list.appendChild(dt);
      list.appendChild(value);
    });
  }

  function renderAll() {
    render('device-record', kDeviceFields, device);
    render('collect-record', kCollectFields, collect);
  }

  function readDevice() {
    var answer = Bridge.ask('Getdeviceinfo');
    device = parse(answer);
    if (device) Journal.info('log_device_read');
    renderAll();
  }

  function collectNow() {
    // The page does not know the machine's external address; the record carries it empty.
    collect = parse(Bridge.ask('Getcollect', ''));
    if (collect) Journal.info('log_collected');
    renderAll();
  }

  window.Device = {
    // Called when the panel is shown.
    shown: function () {
      if (!device) readDevice();
    },

    start: function () {
      I18n.onChange(renderAll);
      document.getElementById('device-refresh').addEventListener('click', readDevice);
      document.getElementById('collect-now').addEventListener('click', collectNow);
      renderAll();
    }
  };
})();
