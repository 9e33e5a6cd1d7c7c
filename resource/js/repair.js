// The repair queue. The page keeps the queue and sends one request at a time: "fix_sys_single"
// for one component, "fix_sys" when repairing all. The assistant answers every package of the
// request with setprogress('0'), percents, '-1' on failure, and calldequeue() when the package's
// download has ended; the next request goes out once every package of the current one has been
// dequeued. The installer then runs on its own and reports with fix_single_callback /
// fix_all_callback; since its outcome is not reported, the page checks the component again.
(function () {
  'use strict';

  // How long after the installer's last output the page checks the component again, and how
  // long it waits for any installer output at all before checking anyway.
  var kSettleMs = 1200;
  var kInstallerSilenceMs = 180000;
  var kQuietDownloadMs = 300000;

  var queue = [];       // requests not sent yet
  var current = null;   // the request whose downloads are running
  var byTag = {};       // every request sent, by its tag
  var nextTag = 1;

  function rowsOf(request) {
    return Catalogue.rowsOfType(request.type);
  }

  function setRows(request, state, extra) {
    rowsOf(request).forEach(function (row) { Catalogue.setState(row, state, extra); });
  }

  function nameOf(request) {
    var rows = rowsOf(request);
    return rows.length > 0 ? rows[0].name : request.type;
  }

  function scheduleVerify(request, delay) {
    if (request.verifyTimer) clearTimeout(request.verifyTimer);
    request.verifyTimer = setTimeout(function () {
      request.verifyTimer = null;
      Check.verify(request.type);
    }, delay);
  }

  // The downloads of the current request have all ended (or none started).
  function finishDownloads(request) {
    current = null;
    if (request.watchdog) clearTimeout(request.watchdog);
    if (request.packages === 0) {
      setRows(request, 'failed', { reason: 'reason_nothing' });
      Journal.bad('log_nothing_to_install', nameOf(request));
    } else if (request.failed) {
      setRows(request, 'failed', { reason: 'reason_download' });
      Journal.bad('log_download_failed', nameOf(request));
    } else {
      setRows(request, 'installing');
      Journal.info('log_installing', nameOf(request));
      scheduleVerify(request, kInstallerSilenceMs);
    }
    sendNext();
  }

  function maybeFinish(request) {
    if (request === current && request.fenced && request.dequeued >= request.packages) {
      finishDownloads(request);
    }
  }

  function sendNext() {
    if (current || queue.length === 0) {
      Catalogue.changed(null);
      return;
    }
    var request = queue.shift();
    current = request;
    byTag[request.tag] = request;
    setRows(request, 'downloading', { progress: 0 });
    Journal.info('log_repair_started', nameOf(request));
    Bridge.post(request.single ? 'fix_sys_single' : 'fix_sys', request.type, request.tag);
    Bridge.fence(function () {
      request.fenced = true;
      watch(request);
      maybeFinish(request);
    });
    Catalogue.changed(null);
  }

  function enqueue(type, single) {
    var busy = queue.some(function (request) { return request.type === type; }) ||
        (current && current.type === type);
    if (busy || type === '') return;
    var request = { tag: String(nextTag++), type: type, single: single, packages: 0,
                    dequeued: 0, failed: false, fenced: false, verifyTimer: null,
                    watchdog: null };
    queue.push(request);
    setRows(request, 'queued');
    sendNext();
  }

  // Every package of a request ends in calldequeue(), and a download fails after 10 seconds
  // without a byte. A request that hears nothing for minutes has lost count (a package start
  // missed or miscounted); moving on keeps the queue from standing still for good.
  function watch(request) {
    if (request.watchdog) clearTimeout(request.watchdog);
    request.watchdog = setTimeout(function () {
      request.watchdog = null;
      if (request === current && request.fenced) finishDownloads(request);
    }, kQuietDownloadMs);
  }

  function onProgress(param, tag, value) {
    var request = byTag[tag];
    if (!request || request.type !== param) return;
    var percent = parseInt(value, 10);
    if (isNaN(percent)) return;
    if (request === current) watch(request);
    // Package starts are sent while the request itself is handled, so before the fence.
    if (value === '0' && !request.fenced && request === current) {
      request.packages += 1;
      return;
    }
    if (percent < 0) {
      request.failed = true;
      return;
    }
    if (request !== current) return;
    setRows(request, 'downloading', { progress: Math.min(100, percent) });
  }

  function onDequeue() {
    if (!current) return;
    watch(current);
    current.dequeued += 1;
    maybeFinish(current);
  }

  function onInstallerOutput(param, tag) {
    var request = byTag[tag];
    if (!request || request.type !== param) return;
    rowsOf(request).forEach(function (row) {
      if (row.state === 'installing') return;
      if (row.state === 'failed' && row.reason !== 'reason_install') return;
      Catalogue.setState(row, 'installing');
    });
    scheduleVerify(request, kSettleMs);
  }

  window.Repair = {
    busy: function () { return current !== null || queue.length > 0; },

    // Rows whose component a repair would help.
    needsRepair: function (row) {
      return Catalogue.repairable(row) &&
          (row.state === 'missing' || row.state === 'outdated' || row.state === 'failed');
    },

    one: function (row) {
      if (Repair.needsRepair(row)) enqueue(row.id, true);
    },

    all: function () {
      var types = [];
      Catalogue.rows().forEach(function (row) {
        if (Repair.needsRepair(row) && types.indexOf(row.id) < 0) types.push(row.id);
      });
      if (types.length > 0) Journal.info('log_repair_all', String(types.length));
      types.forEach(function (type) { enqueue(type, false); });
    },

    start: function () {
      Bridge.on('setprogress', function (param, tag, value) {
        onProgress(String(param), String(tag), String(value));
      });
      Bridge.on('calldequeue', onDequeue);
      Bridge.on('fix_all_callback', function (param, tag) {
        onInstallerOutput(String(param), String(tag));
      });
      Bridge.on('fix_single_callback', function (param, tag) {
        onInstallerOutput(String(param), String(tag));
      });
    }
  };
})();
