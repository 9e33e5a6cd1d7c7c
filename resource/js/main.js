// Starts each feature of the page, then asks the assistant for what the page shows first.
(function () {
  'use strict';

  var stored = Bridge.ask('load_setting', 'lang', '0');
  I18n.apply(stored === '1' || stored === '2' ? stored : '0');

  Journal.start();
  Status.start();
  Check.start();
  Repair.start();
  CheckList.start();
  UsbKey.start();
  Device.start();
  Settings.start();
  Tabs.start();
  Tabs.onShow('panel-device', Device.shown);

  Bridge.fence(null);  // getmacos: the operating system for the footer
  Bridge.post('GetUserAgent');
  Bridge.post('load_settings');
  Bridge.post('check_keytype');
  // Check every component as soon as the catalogue's items are known.
  Catalogue.start(Check.run);
  // Last: an update that is needed shows the assistant's own box at once.
  Bridge.post('check_update', '1');
})();
