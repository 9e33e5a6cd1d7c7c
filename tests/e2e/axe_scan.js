// Runs axe-core's WCAG 2.1 A and AA rules over everything the panel shown now holds, and leaves
// the outcome in window.axeOutcome as {violations: [line...], passes: [rule id...]}.
//
// axe judges only what is on screen: an element scrolled out of its list is skipped, and one
// cut by its list's edge has a background it cannot decide. So every list that scrolls is
// stepped through its whole height, axe runs at each step, and a contrast that stayed
// undecided at every step counts as a failure: the run has to judge every text it can see.
(function () {
  'use strict';

  var kTags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

  function scrollers() {
    return Array.prototype.filter.call(document.querySelectorAll('body *'), function (element) {
      return element.offsetParent !== null && element.scrollHeight > element.clientHeight + 1 &&
          /auto|scroll/.test(getComputedStyle(element).overflowY);
    });
  }

  // Scroll positions, one per step: every list moves a little less than its own height.
  function steps(lists) {
    var count = 1;
    lists.forEach(function (list) {
      var stride = Math.max(1, Math.floor(list.clientHeight * 0.75));
      count = Math.max(count, 1 + Math.ceil((list.scrollHeight - list.clientHeight) / stride));
    });
    var positions = [];
    for (var i = 0; i < count; i++) {
      positions.push(lists.map(function (list) {
        return Math.min(i * Math.max(1, Math.floor(list.clientHeight * 0.75)),
                        list.scrollHeight - list.clientHeight);
      }));
    }
    return positions;
  }

  function key(rule, node) {
    return rule.id + ' ' + node.target.join(' ');
  }

  function line(rule, node) {
    return rule.id + ' (' + rule.help + '): ' + node.target.join(' ') + ': ' +
        (node.failureSummary || '').replace(/\s+/g, ' ');
  }

  window.scanPanel = function () {
    window.axeOutcome = null;
    var lists = scrollers();
    var positions = steps(lists);
    var violations = {};
    var decided = {};
    var undecided = {};
    var passes = {};

    function record(results) {
      results.violations.forEach(function (rule) {
        rule.nodes.forEach(function (node) {
          violations[key(rule, node)] = line(rule, node);
          decided[key(rule, node)] = true;
        });
      });
      results.passes.forEach(function (rule) {
        passes[rule.id] = true;
        rule.nodes.forEach(function (node) { decided[key(rule, node)] = true; });
      });
      results.incomplete.forEach(function (rule) {
        if (rule.id !== 'color-contrast') return;
        rule.nodes.forEach(function (node) { undecided[key(rule, node)] = line(rule, node); });
      });
    }

    function run(index) {
      if (index >= positions.length) {
        lists.forEach(function (list) { list.scrollTop = 0; });
        var out = Object.keys(violations).map(function (k) { return violations[k]; });
        Object.keys(undecided).forEach(function (k) {
          if (!decided[k]) out.push('undecided ' + undecided[k]);
        });
        window.axeOutcome = {violations: out, passes: Object.keys(passes),
                             steps: positions.length};
        return;
      }
      lists.forEach(function (list, i) { list.scrollTop = positions[index][i]; });
      axe.run(document, {runOnly: {type: 'tag', values: kTags}}).then(function (results) {
        record(results);
        run(index + 1);
      }, function (error) {
        window.axeOutcome = {violations: ['axe failed: ' + error], passes: [], steps: index};
      });
    }

    run(0);
    return true;
  };
})();
