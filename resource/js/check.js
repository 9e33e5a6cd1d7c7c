// The component check: "check_sys" per component type (answered by one set_sys per catalogue
// item of that type, in catalogue order) and the "check_item" prompt for items known only by
// their flag. A check after a repair ("verify") decides whether the repair really installed
// the component, since the installer's own outcome never reaches the page.
(function () {
  'use strict';

  // set_sys digits: "0" present and intact, "1" a file missing, "2" a file differs.
  var kSysStates = { '0': 'installed', '1': 'missing', '2': 'outdated' };
  // check_item digits are the other way round for the two failures.
  var kItemStates = { '0': 'installed', '1': 'outdated', '2': 'missing' };

  var running = false;
  // Per type, how many set_sys answers have arrived (to pair each with its catalogue item).
  var answered = {};

  // The state's name for the log, in whichever language the log is shown.
  function stateLabel(state) {
    return { key: 'state_' + state };
  }

  // A checked state for a row; a row that was waiting for the check after its repair becomes
  // "repaired" or "failed" instead.
  function settle(row, state) {
    if (row.state === 'verifying') {
      if (state === 'installed') {
        Catalogue.setState(row, 'repaired');
        Journal.good('log_repaired', row.name);
      } else {
        row.checked = state;
        Catalogue.setState(row, 'failed', { reason: 'reason_install' });
        Journal.bad('log_repair_incomplete', row.name, stateLabel(state));
      }
      return;
    }
    if (row.state === 'queued' || row.state === 'downloading' || row.state === 'installing') {
      return;  // a repair owns this row until it ends
    }
    Catalogue.setState(row, state);
  }

  function onSetSys(type, code) {
    var state = kSysStates[code];
    var targets = Catalogue.itemsOfType(type);
    if (targets.length === 0) return;
    var count = answered[type] || 0;
    answered[type] = count + 1;
    var row = targets[count % targets.length];
    if (row && state) settle(row, state);
  }

  function checkByFlag(row) {
    var answer = Bridge.ask('check_item', row.id);
    var parsed = null;
    try {
      parsed = JSON.parse(answer);
    } catch (error) {
      parsed = null;
    }
    var state = parsed && kItemStates[parsed.value];
    if (state) settle(row, state);
  }

  function summary() {
    var counts = { installed: 0, missing: 0, outdated: 0 };
    Catalogue.rows().forEach(function (row) {
      if (counts[row.checked] !== undefined) counts[row.checked] += 1;
    });
    return counts;
  }

  window.Check = {
    running: function () { return running; },
    summary: summary,

    // Checks every listed component.
    run: function () {
      var rows = Catalogue.rows();
      if (running || rows.length === 0) return;
      running = true;
      answered = {};
      Catalogue.changed(null);
      Journal.info('log_check_started', String(rows.length));
      var types = [];
      rows.forEach(function (row) {
        if (row.state === 'queued' || row.state === 'downloading' ||
            row.state === 'installing' || row.state === 'verifying') {
          return;
        }
        Catalogue.setState(row, 'checking');
        if (Catalogue.checkKind(row) === 'type') {
          if (types.indexOf(row.id) < 0) types.push(row.id);
        }
      });
      types.forEach(function (type) { Bridge.post('check_sys', type); });
      rows.forEach(function (row) {
        if (row.state === 'checking' && Catalogue.checkKind(row) === 'flag') checkByFlag(row);
      });
      Bridge.fence(function () {
        running = false;
        Catalogue.rows().forEach(function (row) {
          if (row.state === 'checking') Catalogue.setState(row, 'unknown');
        });
        var counts = summary();
        Journal.info('log_check_done', String(counts.installed), String(counts.missing),
                     String(counts.outdated));
        Catalogue.changed(null);
      });
    },

    // Checks the components of `type` again after their repair; rows in state "verifying" end
    // as "repaired" or "failed".
    verify: function (type) {
      var rows = Catalogue.rowsOfType(type);
      rows.forEach(function (row) { Catalogue.setState(row, 'verifying'); });
      answered[type] = 0;
      Bridge.post('check_sys', type);
      Bridge.fence(function () {
        rows.forEach(function (row) {
          if (row.state === 'verifying') {
            Catalogue.setState(row, 'failed', { reason: 'reason_install' });
            Journal.bad('log_repair_incomplete', row.name, stateLabel('unknown'));
          }
        });
      });
    },

    start: function () {
      Bridge.on('set_sys', function (type, code) { onSetSys(String(type), String(code)); });
    }
  };
})();
