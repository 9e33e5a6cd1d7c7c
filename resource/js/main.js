// Starts each feature of the page. A later feature adds its module and one line here.
(function () {
  'use strict';
  Activity.start();
  Status.start();
})();
