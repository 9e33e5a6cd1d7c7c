// The two channels to the assistant. Requests go out as script messages (answered later by page
// callbacks) or as prompts (answered at once). Page callbacks arrive as calls of global functions;
// callbacks.js defines them and hands each arrival to the listeners registered here.
(function () {
  'use strict';

  var listeners = {};
  // Functions waiting for the answer of a "getmacos" sent as a fence (see Bridge.fence).
  var fences = [];

  function handler() {
    var handlers = window.webkit && window.webkit.messageHandlers;
    return handlers ? handlers.JKEventHandler : null;
  }

  function callEach(list, args) {
    list.forEach(function (fn) {
      try {
        fn.apply(null, args);
      } catch (error) {
        // One feature's fault must not keep the others from hearing the callback.
        if (window.console) console.error(error);
      }
    });
  }

  window.Bridge = {
    // True inside the assistant's window; a plain browser has neither channel.
    available: function () {
      return handler() !== null && handler() !== undefined;
    },

    // Posts a script message. Missing parameters are left out, as the assistant expects.
    post: function (methodName, params, params1) {
      var target = handler();
      if (!target) return false;
      var body = { methodName: methodName };
      if (params !== undefined) body.params = params;
      if (params1 !== undefined) body.params1 = params1;
      target.postMessage(body);
      return true;
    },

    // Asks through the prompt channel; the arguments travel in the default text separated by
    // "%" (so they cannot contain one). Returns the answer text, or null.
    ask: function (name) {
      if (!Bridge.available()) return null;
      var args = Array.prototype.slice.call(arguments, 1);
      return window.prompt(name, args.join('%'));
    },

    // Calls fn once every page callback caused by the messages posted so far has arrived. The
    // assistant handles script messages one at a time, in order, and hands each one's callbacks
    // to the page before the next one's; so the answer to a harmless "getmacos" posted now comes
    // after all of them. Without the assistant fn runs at once.
    fence: function (fn) {
      fences.push(fn || null);
      if (!Bridge.post('getmacos')) {
        fences.pop();
        if (fn) fn();
      }
    },

    // Calls fn(args...) whenever the page callback `name` arrives; "*" hears every callback as
    // fn(name, args).
    on: function (name, fn) {
      (listeners[name] = listeners[name] || []).push(fn);
    },

    received: function (name, args) {
      callEach(listeners[name] || [], args);
      callEach(listeners['*'] || [], [name, args]);
      if (name === 'check_macos' && fences.length > 0) {
        var fn = fences.shift();
        if (fn) callEach([fn], []);
      }
    }
  };
})();
