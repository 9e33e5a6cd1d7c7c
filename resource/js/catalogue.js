// The catalogue as the page knows it: the listing of AddCheckitem (id and name of each listed
// item) and, when the "loadxml" prompt has told them, every item's attributes and the USB key
// kinds. Each listed item is a row with a state that the check and the repair change.
(function () {
  'use strict';

  var rows = [];       // listed items, in catalogue order
  var items = [];      // attributes of every catalogue item, by its index (listed or not)
  var keys = [];       // key kinds: {name, type, keyid}, by key number
  var loaded = false;  // whether a listing with at least one item has arrived
  var retrying = false;  // a "loadxml" message is on its way
  var listeners = [];

  function has(object, name) {
    return Object.prototype.hasOwnProperty.call(object, name);
  }

  function notify(row) {
    listeners.forEach(function (fn) { fn(row); });
  }

  // An item is listed when it has an id ("type", else "flag") and a "name".
  function isListed(attrs) {
    return (has(attrs, 'type') || has(attrs, 'flag')) && has(attrs, 'name');
  }

  // Gives each row the attributes of the catalogue item it stands for.
  function attachItems() {
    var listed = [];
    items.forEach(function (attrs, index) {
      if (attrs && isListed(attrs)) listed.push({ index: index, attrs: attrs });
    });
    rows.forEach(function (row, position) {
      var item = listed[position];
      row.item = item ? item.index : -1;
      row.attrs = item ? item.attrs : null;
    });
  }

  function parseListing(text) {
    var parsed = null;
    try {
      parsed = JSON.parse(text);
    } catch (error) {
      parsed = null;
    }
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(function (entry) {
      return entry && typeof entry === 'object';
    }).map(function (entry) {
      return { id: String(entry.id === undefined ? '' : entry.id),
               name: String(entry.name === undefined ? '' : entry.name) };
    });
  }

  window.Catalogue = {
    rows: function () { return rows; },
    keys: function () { return keys; },
    loaded: function () { return loaded; },

    // fn(row) after a row changed; fn(null) after the whole list changed.
    onChange: function (fn) { listeners.push(fn); },
    changed: function (row) { notify(row || null); },

    // How a row is checked: by its type with "check_sys", or by its flag with "check_item" when
    // the item has no type at all (then its id is the flag).
    checkKind: function (row) {
      if (row.attrs && !has(row.attrs, 'type')) return 'flag';
      return 'type';
    },
    // Only rows checked by type can be repaired: "fix_sys" selects items by type.
    repairable: function (row) {
      return Catalogue.checkKind(row) === 'type' && row.id !== '';
    },

    // The rows standing for the catalogue items of type `type`, in catalogue order, with null
    // for items of that type that are not listed. Used to pair "set_sys" answers with rows.
    itemsOfType: function (type) {
      var known = items.some(function (attrs) { return !!attrs; });
      if (!known) {
        return rows.filter(function (row) { return row.id === type; });
      }
      var result = [];
      items.forEach(function (attrs, index) {
        if (!attrs) return;
        var itemType = has(attrs, 'type') ? attrs.type : '';
        if (itemType !== type) return;
        var row = null;
        rows.forEach(function (candidate) { if (candidate.item === index) row = candidate; });
        result.push(row);
      });
      return result;
    },

    rowsOfType: function (type) {
      return rows.filter(function (row) {
        return Catalogue.checkKind(row) === 'type' && row.id === type;
      });
    },

    // A new listing (page load, or "loadxml" that loaded the catalogue). Rows that stand for
    // the same id at the same occurrence keep their state.
    setListing: function (text) {
      var previous = {};
      rows.forEach(function (row) { previous[row.key] = row; });
      var seen = {};
      rows = parseListing(text).map(function (entry, position) {
        seen[entry.id] = (seen[entry.id] || 0) + 1;
        var key = entry.id + '#' + seen[entry.id];
        var old = previous[key];
        return {
          key: key,
          position: position,
          id: entry.id,
          name: entry.name,
          state: old ? old.state : 'unknown',
          checked: old ? old.checked : '',
          progress: old ? old.progress : 0,
          reason: old ? old.reason : '',
          item: -1,
          attrs: null
        };
      });
      loaded = rows.length > 0;
      attachItems();
      notify(null);
    },

    // One attribute of catalogue item `index` (prompt "loadxml").
    setItemAttribute: function (index, name, value) {
      var i = parseInt(index, 10);
      if (!(i >= 0) || i > 100000) return;
      if (!items[i]) items[i] = {};
      items[i][String(name)] = String(value);
    },

    // One field of key kind `number` (prompt "loadxml").
    setKeyField: function (number, name, value) {
      var k = parseInt(number, 10);
      if (!(k >= 0) || k > 10000) return;
      if (!keys[k]) keys[k] = { name: '', type: '', keyid: '' };
      if (name === 'name' || name === 'type' || name === 'keyid') keys[k][name] = String(value);
    },

    // Forgets the attributes and key kinds before the "loadxml" prompt sends them again.
    clearItems: function () {
      items = [];
      keys = [];
    },

    // All attributes and key kinds of one "loadxml" prompt have arrived.
    itemsComplete: function () {
      attachItems();
      notify(null);
    },

    // The name of the key kind of `type`, or empty text.
    keyName: function (type) {
      for (var k = 0; k < keys.length; k++) {
        if (keys[k] && keys[k].type === type) return keys[k].name;
      }
      return '';
    },

    // Asks the "loadxml" prompt for every item's attributes and the key kinds (which also makes
    // the assistant watch for those keys); fn() once they have all arrived, as callbacks after
    // the prompt's answer.
    loadItems: function (fn) {
      Catalogue.clearItems();
      Bridge.ask('loadxml');
      Bridge.fence(function () {
        Catalogue.itemsComplete();
        if (fn) fn();
      });
    },

    // Asks the assistant to load the catalogue if it has none yet (and to probe its server,
    // answered by check_net). A catalogue that arrives this way is loaded and checked.
    retry: function () {
      retrying = true;
      Bridge.post('loadxml');
    },

    // Listens for the listing and loads the items; fn() once both are known, and again for a
    // catalogue that arrives after a retry.
    start: function (fn) {
      var listingArrived = false;
      var itemsArrived = false;
      function ready() {
        if (listingArrived && itemsArrived) fn();
      }
      Bridge.on('check_net', function () { retrying = false; });
      Bridge.on('AddCheckitem', function (text) {
        var wasLoaded = loaded;
        Catalogue.setListing(String(text));
        if (!listingArrived) {
          listingArrived = true;
          ready();
        } else if (retrying && !wasLoaded && loaded && itemsArrived) {
          // Not from inside the callback: the prompt waits for the assistant.
          setTimeout(function () { Catalogue.loadItems(fn); }, 0);
        }
      });
      Bridge.on('setIteminfo', Catalogue.setItemAttribute);
      Bridge.on('setkeyinfo', Catalogue.setKeyField);
      Catalogue.loadItems(function () {
        itemsArrived = true;
        ready();
      });
    },

    setState: function (row, state, extra) {
      row.state = state;
      // What the last check found stays known while a repair runs or after it failed.
      if (state === 'installed' || state === 'missing' || state === 'outdated') {
        row.checked = state;
      } else if (state === 'repaired') {
        row.checked = 'installed';
      }
      row.reason = (extra && extra.reason) || '';
      if (extra && extra.progress !== undefined) row.progress = extra.progress;
      notify(row);
    }
  };
})();
