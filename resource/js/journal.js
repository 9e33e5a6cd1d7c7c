// The page's own log: what the user did and what the assistant answered, in the user's
// language (entries keep their text key and arguments, so a language switch rewrites them).
// "Save" hands the whole log to the assistant ("log"), which writes it to velmorantLog.txt in
// the Documents folder and opens it in the text editor.
(function () {
  'use strict';

  var kMaxEntries = 500;
  var entries = [];

  function pad(number) {
    return (number < 10 ? '0' : '') + number;
  }

  function clock(date) {
    return pad(date.getHours()) + ':' + pad(date.getMinutes()) + ':' + pad(date.getSeconds());
  }

  function day(date) {
    return date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate());
  }

  // Arguments are texts as they came, or {key} for a text of the page's own, which follows the
  // language like the message around it.
  function textOf(entry) {
    var args = entry.args.map(function (arg) {
      return arg && typeof arg === 'object' ? I18n.text(arg.key) : arg;
    });
    return I18n.format.apply(null, [entry.key].concat(args));
  }

  function renderEntry(entry) {
    var item = document.createElement('li');
    item.className = 'level-' + entry.level;
    var time = document.createElement('time');
    time.textContent = clock(entry.time);
    var message = document.createElement('span');
    message.className = 'message';
    message.textContent = textOf(entry);
    item.appendChild(time);
    item.appendChild(message);
    return item;
  }

  function render() {
    var list = document.getElementById('journal-list');
    while (list.firstChild) list.removeChild(list.firstChild);
    for (var i = entries.length - 1; i >= 0; i--) list.appendChild(renderEntry(entries[i]));
    document.getElementById('journal-empty').hidden = entries.length > 0;
    document.getElementById('journal-save').disabled = entries.length === 0;
  }

  // Screen readers hear each entry once, as it is added. The list itself is no live region: a
  // language switch rewrites it whole.
  function announce(text) {
    var announcer = document.getElementById('announcer');
    if (announcer) announcer.textContent = text;
  }

  function add(level, key, args) {
    var entry = { time: new Date(), level: level, key: key, args: args };
    entries.push(entry);
    var list = document.getElementById('journal-list');
    list.insertBefore(renderEntry(entry), list.firstChild);
    while (entries.length > kMaxEntries) {
      entries.shift();
      list.removeChild(list.lastChild);
    }
    document.getElementById('journal-empty').hidden = true;
    document.getElementById('journal-save').disabled = false;
    announce(textOf(entry));
  }

  function asText() {
    return entries.map(function (entry) {
      return day(entry.time) + ' ' + clock(entry.time) + '  ' + textOf(entry);
    }).join('\n') + '\n';
  }

  window.Journal = {
    // Adds an entry; `args` are put into the message as text (see textOf).
    info: function (key) { add('info', key, Array.prototype.slice.call(arguments, 1)); },
    good: function (key) { add('good', key, Array.prototype.slice.call(arguments, 1)); },
    bad: function (key) { add('bad', key, Array.prototype.slice.call(arguments, 1)); },

    text: asText,
    // Says `text` to screen readers without keeping it in the log.
    announce: announce,

    start: function () {
      I18n.onChange(render);
      document.getElementById('journal-save').addEventListener('click', function () {
        if (entries.length === 0) return;
        if (Bridge.post('log', asText())) Journal.info('log_saved');
      });
      document.getElementById('journal-clear').addEventListener('click', function () {
        entries = [];
        render();
      });
      render();
    }
  };
})();
