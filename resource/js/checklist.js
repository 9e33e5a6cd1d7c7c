// The components panel: one row per listed catalogue item with its state, a progress bar while
// its package downloads, the reason of a failure, and its repair (or retry) button; above them
// a summary with "Check again" and "Repair all".
(function () {
  'use strict';

  var rowElements = {};  // by row key
  var announcedStep = {};  // by row key: the last quarter of a download told to screen readers

  function element(tag, className) {
    var created = document.createElement(tag);
    if (className) created.className = className;
    return created;
  }

  // A focused control that is about to be hidden or disabled hands the focus to `successor`
  // first, so that the keyboard stays where the user was instead of falling back to the top.
  function keepFocus(control, goesAway, successor) {
    if (goesAway && document.activeElement === control) successor.focus();
  }

  // Download progress in quarters, so that a screen reader is told without being flooded.
  function announceProgress(row) {
    if (row.state !== 'downloading') {
      delete announcedStep[row.key];
      return;
    }
    var step = Math.floor((row.progress || 0) / 25);
    if (announcedStep[row.key] === step) return;
    announcedStep[row.key] = step;
    Journal.announce(row.name + ': ' + I18n.format('progress_text', String(step * 25)));
  }

  function buildRow(row) {
    var item = element('li', 'component');
    item.setAttribute('data-key', row.key);
    // Takes the focus from its repair button when a repair starts and the button goes.
    item.tabIndex = -1;
    var mark = element('span', 'mark');
    mark.setAttribute('aria-hidden', 'true');
    var what = element('div', 'what');
    var name = element('span', 'name');
    var detail = element('span', 'detail');
    var bar = element('div', 'bar');
    bar.setAttribute('role', 'progressbar');
    bar.setAttribute('aria-valuemin', '0');
    bar.setAttribute('aria-valuemax', '100');
    bar.appendChild(element('span', 'fill'));
    what.appendChild(name);
    what.appendChild(detail);
    what.appendChild(bar);
    var badge = element('span', 'badge');
    var fix = element('button', 'fix');
    fix.type = 'button';
    fix.addEventListener('click', function () {
      var current = Catalogue.rows().filter(function (r) { return r.key === row.key; })[0];
      if (current) Repair.one(current);
    });
    item.appendChild(mark);
    item.appendChild(what);
    item.appendChild(badge);
    item.appendChild(fix);
    return item;
  }

  function describe(row) {
    if (row.state === 'failed') return I18n.text(row.reason || 'reason_install');
    if (row.state === 'downloading') return I18n.format('progress_text', String(row.progress));
    var kind = Catalogue.checkKind(row) === 'flag' ? 'component_flag' : 'component_type';
    return I18n.format(kind, row.id);
  }

  function updateRow(row) {
    var item = rowElements[row.key];
    if (!item) return;
    item.setAttribute('data-state', row.state);
    item.className = 'component state-' + row.state;
    item.querySelector('.name').textContent = row.name;
    item.querySelector('.detail').textContent = describe(row);
    item.querySelector('.badge').textContent = I18n.text('state_' + row.state);

    var bar = item.querySelector('.bar');
    var showBar = row.state === 'downloading';
    bar.hidden = !showBar;
    bar.setAttribute('aria-valuenow', String(row.progress || 0));
    bar.setAttribute('aria-valuetext', I18n.format('progress_text', String(row.progress || 0)));
    bar.setAttribute('aria-label', row.name);
    bar.querySelector('.fill').style.width = (showBar ? row.progress || 0 : 0) + '%';

    var fix = item.querySelector('.fix');
    var offered = Repair.needsRepair(row);
    keepFocus(fix, !offered, item);
    fix.hidden = !offered;
    fix.textContent = I18n.text(row.state === 'failed' ? 'retry' : 'repair');
    fix.setAttribute('aria-label', fix.textContent + ' ' + row.name);
    announceProgress(row);
  }

  function updateSummary() {
    var rows = Catalogue.rows();
    var summary = document.getElementById('components-summary');
    if (!Catalogue.loaded()) {
      summary.textContent = I18n.text('no_catalogue');
    } else if (Check.running()) {
      summary.textContent = I18n.text('checking_all');
    } else {
      var counts = Check.summary();
      var checked = counts.installed + counts.missing + counts.outdated;
      summary.textContent = checked === 0
          ? I18n.format('summary_unchecked', String(rows.length))
          : I18n.format('summary', String(rows.length), String(counts.installed),
                        String(counts.missing), String(counts.outdated));
    }
    var anyToRepair = rows.some(function (row) { return Repair.needsRepair(row); });
    var list = document.getElementById('components-list');
    var repairAll = document.getElementById('repair-all');
    var checkAll = document.getElementById('check-all');
    keepFocus(repairAll, !anyToRepair, list);
    keepFocus(checkAll, rows.length === 0, list);
    repairAll.disabled = !anyToRepair;
    checkAll.disabled = rows.length === 0;
    // While a check runs the button only says so (a press then does nothing): it keeps the focus
    // of the user who pressed it.
    checkAll.setAttribute('aria-disabled', Check.running() ? 'true' : 'false');
    document.getElementById('components-empty').hidden = rows.length > 0;
    list.hidden = rows.length === 0;
  }

  function rebuild() {
    var list = document.getElementById('components-list');
    while (list.firstChild) list.removeChild(list.firstChild);
    rowElements = {};
    Catalogue.rows().forEach(function (row) {
      var item = buildRow(row);
      rowElements[row.key] = item;
      list.appendChild(item);
      updateRow(row);
    });
    updateSummary();
  }

  window.CheckList = {
    start: function () {
      Catalogue.onChange(function (row) {
        if (row === null) {
          var keys = Object.keys(rowElements);
          var same = keys.length === Catalogue.rows().length && Catalogue.rows().every(
              function (r) { return rowElements[r.key] !== undefined; });
          if (same) {
            Catalogue.rows().forEach(updateRow);
            updateSummary();
          } else {
            rebuild();
          }
        } else {
          updateRow(row);
          updateSummary();
        }
      });
      I18n.onChange(function () {
        Catalogue.rows().forEach(updateRow);
        updateSummary();
      });
      document.getElementById('check-all').addEventListener('click', Check.run);
      document.getElementById('repair-all').addEventListener('click', Repair.all);
      rebuild();
    }
  };
})();
