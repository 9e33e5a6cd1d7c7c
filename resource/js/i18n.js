// The page's texts in the assistant's three languages: "0" Simplified Chinese, "1" Traditional
// Chinese, "2" English. Elements name their text with data-i18n.
(function () {
  'use strict';

  var texts = {
    title: ['Tarnivel 网银助手', 'Tarnivel 網銀助手', 'Tarnivel banking assistant'],
    language: ['界面语言', '介面語言', 'Language'],
    status: ['本机状态', '本機狀態', 'This computer'],
    os: ['操作系统', '作業系統', 'Operating system'],
    engine: ['网页引擎', '網頁引擎', 'Web engine'],
    network: ['银行服务器', '銀行伺服器', "Bank's server"],
    net_unknown: ['检测中…', '檢測中…', 'Checking…'],
    net_ok: ['已连接', '已連線', 'Reachable'],
    net_fail: ['无法连接', '無法連線', 'Not reachable'],
    check_again: ['重新检测', '重新檢測', 'Check again'],
    catalogue: ['组件目录', '元件目錄', 'Component catalogue'],
    not_loaded: ['未加载', '未載入', 'Not loaded'],
    items: ['个组件', '個元件', 'components'],
    activity: ['收到的消息', '收到的訊息', 'What arrived'],
    nothing_yet: ['尚无消息', '尚無訊息', 'Nothing yet'],
    unknown: ['未知', '未知', 'unknown']
  };
  var htmlLang = ['zh-CN', 'zh-TW', 'en'];

  var current = '0';

  function index(code) {
    return code === '0' ? 0 : code === '1' ? 1 : 2;
  }

  window.I18n = {
    code: function () { return current; },

    text: function (key) {
      var entry = texts[key];
      return entry ? entry[index(current)] : key;
    },

    // Shows every marked element in `code` at once.
    apply: function (code) {
      current = String(code);
      document.documentElement.lang = htmlLang[index(current)];
      var marked = document.querySelectorAll('[data-i18n]');
      for (var i = 0; i < marked.length; i++) {
        marked[i].textContent = I18n.text(marked[i].getAttribute('data-i18n'));
      }
      document.title = I18n.text('title');
    }
  };
})();
