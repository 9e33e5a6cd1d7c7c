// The panel tabs: one panel shown at a time; arrow keys, Home and End move between tabs as in
// any tab list, and Alt with the tab's number selects it from anywhere.
(function () {
  'use strict';

  var listeners = {};

  function tabs() {
    return Array.prototype.slice.call(document.querySelectorAll('#tabs [role="tab"]'));
  }

  function select(tab, focus) {
    tabs().forEach(function (other) {
      var selected = other === tab;
      other.setAttribute('aria-selected', selected ? 'true' : 'false');
      other.tabIndex = selected ? 0 : -1;
      document.getElementById(other.getAttribute('aria-controls')).hidden = !selected;
    });
    if (focus) tab.focus();
    var panel = tab.getAttribute('aria-controls');
    (listeners[panel] || []).forEach(function (fn) { fn(); });
  }

  window.Tabs = {
    // fn() whenever the panel with id `panel` is shown.
    onShow: function (panel, fn) {
      (listeners[panel] = listeners[panel] || []).push(fn);
    },

    show: function (panel) {
      var tab = tabs().filter(function (t) {
        return t.getAttribute('aria-controls') === panel;
      })[0];
      if (tab) select(tab, false);
    },

    start: function () {
      var list = tabs();
      list.forEach(function (tab, index) {
        tab.addEventListener('click', function () { select(tab, false); });
        tab.addEventListener('keydown', function (event) {
          var next = null;
          if (event.key === 'ArrowRight') next = list[(index + 1) % list.length];
          if (event.key === 'ArrowLeft') next = list[(index + list.length - 1) % list.length];
          if (event.key === 'Home') next = list[0];
          if (event.key === 'End') next = list[list.length - 1];
          if (next) {
            event.preventDefault();
            select(next, true);
          }
        });
      });
      document.addEventListener('keydown', function (event) {
        if (!event.altKey || event.ctrlKey || event.metaKey) return;
        var number = parseInt(event.key, 10);
        if (number >= 1 && number <= list.length) {
          event.preventDefault();
          select(list[number - 1], true);
        }
      });
      select(list[0], false);
    }
  };
})();
