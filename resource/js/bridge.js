// The two channels to the assistant. Requests go out as script messages (answered later by page
// callbacks) or as prompts (answered at once). Page callbacks arrive as calls of global functions;
// callbacks.js defines them and hands each arrival to the listeners registered here.
(function () {
  'use strict';

  var listeners = {};

  function handler() {
    var handlers = window.webkit && window.webkit.messageHandlers;
    return handlers ? handlers.JKEventHandler : null;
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

    // Calls fn(args) whenever the page callback `name` arrives; "*" hears every callback as
    // fn(name, args).
    on: function (name, fn) {
      (listeners[name] = listeners[name] || []).push(fn);
    },

    received: function (name, args) {
      (listeners[name] || []).forEach(function (fn) { fn.apply(null, args); });
      (listeners['*'] || []).forEach(function (fn) { fn(name, args); });
    }
  };
})();
