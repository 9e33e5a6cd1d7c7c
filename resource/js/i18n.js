// The page's texts in the assistant's three languages: "0" Simplified Chinese, "1" Traditional
// Chinese, "2" English (any other code shows English, as the assistant's own boxes do).
// Elements name their text with data-i18n (text), data-i18n-title, data-i18n-label (aria-label)
// or data-i18n-placeholder; texts with {0}, {1}... take arguments through I18n.format.
(function () {
  'use strict';

  var texts = {
    title: ['Tarnivel 网银助手', 'Tarnivel 網銀助手', 'Tarnivel banking assistant'],
    language: ['界面语言', '介面語言', 'Language'],
    language_name: ['简体中文', '繁體中文', 'English'],
    tabs_label: ['功能', '功能', 'Sections'],
    tab_components: ['组件检测', '元件檢測', 'Components'],
    tab_key: ['USB Key', 'USB Key', 'USB key'],
    tab_device: ['本机信息', '本機資訊', 'This computer'],
    tab_settings: ['设置', '設定', 'Settings'],
    tab_journal: ['日志', '日誌', 'Log'],

    network: ['银行服务器', '銀行伺服器', "Bank's server"],
    net_unknown: ['正在连接服务器…', '正在連線伺服器…', 'Contacting server…'],
    net_ok: ['服务器已连接', '伺服器已連線', 'Server reachable'],
    net_fail: ['无法连接服务器', '無法連線伺服器', 'Server not reachable'],
    os: ['操作系统', '作業系統', 'System'],
    engine: ['网页引擎', '網頁引擎', 'Web engine'],
    catalogue: ['组件目录', '元件目錄', 'Catalogue'],
    not_loaded: ['未加载', '未載入', 'not loaded'],
    items: ['{0} 个组件', '{0} 個元件', '{0} components'],
    unknown: ['未知', '未知', 'unknown'],

    // Components
    check_again: ['重新检测', '重新檢測', 'Check again'],
    repair_all: ['全部修复', '全部修復', 'Repair all'],
    repair: ['修复', '修復', 'Repair'],
    retry: ['重试', '重試', 'Retry'],
    no_catalogue: ['未能取得组件目录，请检查网络后重新启动助手。',
                   '未能取得元件目錄，請檢查網路後重新啟動助手。',
                   'The component catalogue could not be loaded. Check the network and start the assistant again.'],
    no_components: ['目录中没有需要检测的组件。', '目錄中沒有需要檢測的元件。',
                    'The catalogue lists no components.'],
    checking_all: ['正在检测组件…', '正在檢測元件…', 'Checking components…'],
    summary_unchecked: ['共 {0} 个组件，尚未检测。', '共 {0} 個元件，尚未檢測。',
                        '{0} components, not checked yet.'],
    summary: ['共 {0} 个组件：{1} 个已安装，{2} 个未安装，{3} 个需更新。',
              '共 {0} 個元件：{1} 個已安裝，{2} 個未安裝，{3} 個需更新。',
              '{0} components: {1} installed, {2} missing, {3} outdated.'],
    component_type: ['类型 {0}', '類型 {0}', 'Type {0}'],
    component_flag: ['标识 {0}（只检测）', '標識 {0}（僅檢測）', 'Flag {0} (check only)'],
    progress_text: ['正在下载安装包 {0}%', '正在下載安裝包 {0}%', 'Downloading package {0}%'],
    state_unknown: ['未检测', '未檢測', 'Not checked'],
    state_checking: ['检测中…', '檢測中…', 'Checking…'],
    state_installed: ['已安装', '已安裝', 'Installed'],
    state_missing: ['未安装', '未安裝', 'Missing'],
    state_outdated: ['需更新', '需更新', 'Outdated'],
    state_queued: ['等待修复', '等待修復', 'Waiting'],
    state_downloading: ['下载中', '下載中', 'Downloading'],
    state_installing: ['安装中…', '安裝中…', 'Installing…'],
    state_verifying: ['确认中…', '確認中…', 'Verifying…'],
    state_repaired: ['已修复', '已修復', 'Repaired'],
    state_failed: ['修复失败', '修復失敗', 'Repair failed'],
    reason_download: ['安装包下载失败或校验不符，未安装。', '安裝包下載失敗或校驗不符，未安裝。',
                      'The package failed to download or to verify; nothing was installed.'],
    reason_nothing: ['目录中没有该组件的安装包。', '目錄中沒有該元件的安裝包。',
                     'The catalogue offers no package for this component.'],
    reason_install: ['安装后检测仍未通过。', '安裝後檢測仍未通過。',
                     'After installing, the check still fails.'],

    // USB key
    key_attached: ['当前 USB Key', '目前 USB Key', 'Attached key'],
    key_family: ['Key 类型', 'Key 類型', 'Key family'],
    key_last_plugged: ['最近插入', '最近插入', 'Last plugged in'],
    key_detect: ['重新识别', '重新識別', 'Detect again'],
    key_not_probed: ['正在识别…', '正在識別…', 'Detecting…'],
    key_family_2: ['HDZB 系列', 'HDZB 系列', 'HDZB family'],
    key_family_0: ['FT InterPass 3000 系列', 'FT InterPass 3000 系列', 'FT InterPass 3000 family'],
    key_family_1: ['WD 系列', 'WD 系列', 'WD family'],
    'key_family_-1': ['未检测到 USB Key', '未偵測到 USB Key', 'No key detected'],
    key_family_unknown: ['无法识别', '無法識別', 'Not recognised'],
    key_none_seen: ['尚未插入', '尚未插入', 'None yet'],
    key_kind: ['类型 {0}', '類型 {0}', 'Type {0}'],
    key_kind_named: ['{0}（类型 {1}）', '{0}（類型 {1}）', '{0} (type {1})'],
    key_kinds: ['银行支持的 USB Key', '銀行支援的 USB Key', 'Keys the bank supports'],
    key_kinds_none: ['目录中没有登记 USB Key。', '目錄中沒有登記 USB Key。',
                     'The catalogue registers no keys.'],
    key_col_name: ['名称', '名稱', 'Name'],
    key_col_type: ['类型', '類型', 'Type'],
    key_col_id: ['USB 标识', 'USB 識別碼', 'USB id'],
    key_serials: ['Key 序列号', 'Key 序號', 'Key serial'],
    key_driver: ['驱动', '驅動程式', 'Driver'],
    cert_title: ['证书', '憑證', 'Certificates'],
    cert_read: ['读取证书', '讀取憑證', 'Read certificates'],
    cert_reading: ['正在读取证书，请勿拔出 USB Key…', '正在讀取憑證，請勿拔出 USB Key…',
                   'Reading the certificates; keep the key plugged in…'],
    cert_not_read: ['插入 USB Key 后点击“读取证书”。', '插入 USB Key 後點擊「讀取憑證」。',
                    'Plug in your key, then choose “Read certificates”.'],
    cert_none: ['未读到证书。请确认 USB Key 已插好，再试一次。',
                '未讀到憑證。請確認 USB Key 已插好，再試一次。',
                'No certificate found. Check that the key is plugged in and try again.'],
    cert_untitled: ['证书', '憑證', 'Certificate'],
    cert_serial: ['证书序列号', '憑證序號', 'Serial'],
    cert_subject: ['持有者', '持有者', 'Subject'],
    cert_issuer: ['颁发者', '簽發者', 'Issuer'],
    cert_period_label: ['有效期', '有效期', 'Valid'],
    cert_period: ['{0} 至 {1}', '{0} 至 {1}', '{0} to {1}'],
    validity_valid: ['有效', '有效', 'Valid'],
    validity_soon: ['{0} 天后过期', '{0} 天後到期', 'Expires in {0} days'],
    validity_expired: ['已过期', '已過期', 'Expired'],
    validity_future: ['尚未生效', '尚未生效', 'Not valid yet'],
    validity_unknown: ['有效期未知', '有效期未知', 'Validity unknown'],

    // Device
    dev_title: ['设备信息', '裝置資訊', 'Device record'],
    dev_refresh: ['刷新', '重新整理', 'Refresh'],
    dev_not_read: ['尚未读取。', '尚未讀取。', 'Not read yet.'],
    dev_name: ['设备名称', '裝置名稱', 'Name'],
    dev_type: ['系统类型', '系統類型', 'System type'],
    dev_os: ['系统版本', '系統版本', 'System version'],
    dev_ip: ['IP 地址', 'IP 位址', 'IP addresses'],
    dev_ipv6: ['IPv6 地址', 'IPv6 位址', 'IPv6 addresses'],
    dev_mac: ['MAC 地址', 'MAC 位址', 'MAC addresses'],
    dev_disk: ['硬盘序列号', '硬碟序號', 'Disk serials'],
    dev_sn: ['整机序列号', '整機序號', 'Machine serial'],
    dev_id: ['设备指纹', '裝置指紋', 'Fingerprint'],
    col_title: ['使用记录', '使用記錄', 'Usage record'],
    col_now: ['立即采集', '立即採集', 'Collect now'],
    col_not_read: ['点击“立即采集”生成本次使用记录。', '點擊「立即採集」產生本次使用記錄。',
                   'Choose “Collect now” to make a usage record.'],
    col_time: ['采集时间', '採集時間', 'Collected'],
    col_vitality: ['24 小时内首次', '24 小時內首次', 'First in 24 hours'],
    col_vitality_first: ['是', '是', 'Yes'],
    col_vitality_again: ['否', '否', 'No'],
    col_externalip: ['外网地址', '外網位址', 'External address'],
    col_sv: ['网页引擎版本', '網頁引擎版本', 'Web engine version'],

    // Settings
    settings_language_hint: ['助手自己的提示框在下次启动时改用新语言。',
                             '助手自己的提示框在下次啟動時改用新語言。',
                             "The assistant's own message boxes change at its next start."],
    autostart: ['登录时启动', '登入時啟動', 'Start at login'],
    autostart_label: ['登录桌面时自动打开网银助手', '登入桌面時自動開啟網銀助手',
                      'Open the assistant when I log in'],
    config_url: ['组件目录地址', '元件目錄位址', 'Catalogue address'],
    config_placeholder: ['留空则使用银行内置地址', '留空則使用銀行內建位址',
                         "Empty: the bank's built-in address"],
    config_hint: ['请仅按银行客服的指引修改。新地址在下次启动时生效。',
                  '請僅依銀行客服的指引修改。新位址在下次啟動時生效。',
                  "Change it only when the bank's support asks you to. A new address is used from the next start."],
    save: ['保存', '儲存', 'Save'],
    config_reset: ['恢复默认', '恢復預設', 'Use default'],
    config_saved: ['已保存，下次启动时生效。', '已儲存，下次啟動時生效。',
                   'Saved; used from the next start.'],
    config_default_saved: ['已恢复为银行内置地址，下次启动时生效。',
                           '已恢復為銀行內建位址，下次啟動時生效。',
                           "Back to the bank's address from the next start."],
    config_invalid: ['地址无效：请填写以 https://、http:// 或 file:// 开头的完整地址。',
                     '位址無效：請填寫以 https://、http:// 或 file:// 開頭的完整位址。',
                     'Not a valid address: write a whole address beginning with https://, http:// or file://.'],
    net_test: ['测试连接', '測試連線', 'Test connection'],
    update: ['软件更新', '軟體更新', 'Software update'],
    update_check: ['检查更新', '檢查更新', 'Check for updates'],
    update_hint: ['助手每次启动时都会自动检查。', '助手每次啟動時都會自動檢查。',
                  'The assistant also checks at every start.'],
    update_downloading: ['正在下载新版本…', '正在下載新版本…', 'Downloading the new version…'],
    update_downloaded: ['新版本已下载，请按安装程序的提示完成升级。',
                        '新版本已下載，請依安裝程式的提示完成升級。',
                        'The new version has been downloaded; follow its installer to finish.'],
    removing: ['正在卸载网银助手…', '正在解除安裝網銀助手…', 'The assistant is being removed…'],

    // Log
    journal_hint: ['这里记录本次运行中的操作和结果，需要时可保存给银行客服。',
                   '這裡記錄本次執行中的操作和結果，需要時可儲存給銀行客服。',
                   "What happened in this session; save it for the bank's support if asked."],
    journal_save: ['保存并打开', '儲存並開啟', 'Save and open'],
    journal_clear: ['清空', '清除', 'Clear'],
    journal_empty: ['暂无记录', '暫無記錄', 'Nothing yet'],

    log_saved: ['日志已保存到“文档”文件夹中的 velmorantLog.txt',
                '日誌已儲存到「文件」資料夾中的 velmorantLog.txt',
                'Log saved as velmorantLog.txt in the Documents folder'],
    log_check_started: ['开始检测 {0} 个组件', '開始檢測 {0} 個元件', 'Checking {0} components'],
    log_check_done: ['检测完成：{0} 个已安装，{1} 个未安装，{2} 个需更新',
                     '檢測完成：{0} 個已安裝，{1} 個未安裝，{2} 個需更新',
                     'Check done: {0} installed, {1} missing, {2} outdated'],
    log_repair_all: ['修复全部 {0} 类组件', '修復全部 {0} 類元件', 'Repairing all {0} component types'],
    log_repair_started: ['开始修复“{0}”', '開始修復「{0}」', 'Repairing “{0}”'],
    log_download_failed: ['“{0}”的安装包下载失败或校验不符', '「{0}」的安裝包下載失敗或校驗不符',
                          'The package of “{0}” failed to download or to verify'],
    log_nothing_to_install: ['“{0}”没有可用的安装包', '「{0}」沒有可用的安裝包',
                             'No package for “{0}”'],
    log_installing: ['正在安装“{0}”', '正在安裝「{0}」', 'Installing “{0}”'],
    log_repaired: ['“{0}”已修复', '「{0}」已修復', '“{0}” repaired'],
    log_repair_incomplete: ['“{0}”安装后检测结果：{1}', '「{0}」安裝後檢測結果：{1}',
                            '“{0}” after installing: {1}'],
    log_server_ok: ['银行服务器可以连接', '銀行伺服器可以連線', "The bank's server is reachable"],
    log_server_fail: ['无法连接银行服务器', '無法連線銀行伺服器', "The bank's server is not reachable"],
    log_key_family: ['USB Key 识别结果：{0}', 'USB Key 識別結果：{0}', 'Key detection: {0}'],
    log_key_plugged: ['插入了 USB Key：类型 {0}', '插入了 USB Key：類型 {0}', 'Key plugged in: type {0}'],
    log_key_plugged_named: ['插入了 USB Key：{0}（类型 {1}）', '插入了 USB Key：{0}（類型 {1}）',
                            'Key plugged in: {0} (type {1})'],
    log_cert_reading: ['正在读取证书', '正在讀取憑證', 'Reading certificates'],
    log_cert_read: ['读到 {0} 张证书', '讀到 {0} 張憑證', 'Certificates read: {0}'],
    log_cert_none: ['未读到证书', '未讀到憑證', 'No certificate read'],
    log_cert_expired: ['证书“{0}”已于 {1} 过期', '憑證「{0}」已於 {1} 到期',
                       'Certificate “{0}” expired on {1}'],
    log_cert_soon: ['证书“{0}”将在 {1} 天后过期', '憑證「{0}」將在 {1} 天後到期',
                    'Certificate “{0}” expires in {1} days'],
    log_device_read: ['已读取设备信息', '已讀取裝置資訊', 'Device record read'],
    log_collected: ['已生成使用记录', '已產生使用記錄', 'Usage record made'],
    log_language: ['界面语言：{0}', '介面語言：{0}', 'Language: {0}'],
    log_autostart_on: ['已开启登录时启动', '已開啟登入時啟動', 'Start at login switched on'],
    log_autostart_off: ['已关闭登录时启动', '已關閉登入時啟動', 'Start at login switched off'],
    log_config_saved: ['组件目录地址改为 {0}', '元件目錄位址改為 {0}', 'Catalogue address set to {0}'],
    log_config_default: ['组件目录地址恢复为默认', '元件目錄位址恢復為預設',
                         'Catalogue address back to the default'],
    log_update_check: ['检查软件更新', '檢查軟體更新', 'Checking for updates'],
    log_removing: ['正在卸载网银助手', '正在解除安裝網銀助手', 'The assistant is being removed']
  };
  var htmlLang = ['zh-CN', 'zh-TW', 'en'];
  var current = '0';
  var listeners = [];

  function index(code) {
    return code === '0' ? 0 : code === '1' ? 1 : 2;
  }

  function translateMarked(attribute, apply) {
    var marked = document.querySelectorAll('[' + attribute + ']');
    for (var i = 0; i < marked.length; i++) {
      apply(marked[i], I18n.text(marked[i].getAttribute(attribute)));
    }
  }

  window.I18n = {
    code: function () { return current; },

    has: function (key) { return Object.prototype.hasOwnProperty.call(texts, key); },

    text: function (key) {
      var entry = I18n.has(key) ? texts[key] : null;
      return entry ? entry[index(current)] : key;
    },

    // The text of `key` with {0}, {1}... replaced by the further arguments, as they are.
    format: function (key) {
      var args = Array.prototype.slice.call(arguments, 1);
      return I18n.text(key).replace(/\{(\d+)\}/g, function (whole, n) {
        return args[n] !== undefined ? String(args[n]) : whole;
      });
    },

    // fn() after every language change.
    onChange: function (fn) { listeners.push(fn); },

    // Shows every marked element in `code` at once.
    apply: function (code) {
      current = String(code);
      document.documentElement.lang = htmlLang[index(current)];
      translateMarked('data-i18n', function (element, text) { element.textContent = text; });
      translateMarked('data-i18n-title', function (element, text) { element.title = text; });
      translateMarked('data-i18n-label', function (element, text) {
        element.setAttribute('aria-label', text);
      });
      translateMarked('data-i18n-placeholder', function (element, text) {
        element.placeholder = text;
      });
      document.title = I18n.text('title');
      listeners.forEach(function (fn) { fn(); });
    }
  };
})();
