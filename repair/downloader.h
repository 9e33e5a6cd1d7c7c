// Downloader fetches one file over HTTP(S) without blocking its thread, writes the body as it
// arrives to a file of the download's own in the packages folder, hashed on the way, and ends by
// calling exactly one of its two handlers. A body larger than the download size limit fails. It
// runs on the main context of the thread that starts it; every event and handler is delivered
// there.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "repair/downloaded_file.h"
#include "repair/progress.h"

namespace tarnivel {

class DownloadWriter;

// The error a failed download ends with.
struct DownloadError {
  GQuark domain = 0;
  int code = 0;
  std::string message;

  bool TimedOut() const;
};

class Downloader : public std::enable_shared_from_this<Downloader> {
 public:
  using FailureHandler = std::function<void(const DownloadError& error)>;
  // `file` is the saved body; it is removed when the handler returns unless the handler moved it
  // to an owner of its own. `file_name` is the name the response suggests.
  using SuccessHandler = std::function<void(DownloadedFile& file, const std::string& file_name)>;

  // The caller need keep no reference: a started download keeps itself alive until its last
  // handler has returned.
  static std::shared_ptr<Downloader> Create();
  // Only Create makes one (the key's constructor is private).
  class Key {
    Key() = default;
    friend class Downloader;
  };
  explicit Downloader(Key);
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Stores both handlers and starts the download of `url`. Returns at once.
  void asynchronousDownload_failure_success(const std::string& url, FailureHandler failure,
                                            SuccessHandler success);
  // Starts the download of `url` with the handlers already stored.
  void asynchronousDownload(const std::string& url);

  // Progress goes to `receiver` (not owned, may be null) with `param` handed back; set before
  // the download starts.
  void setProgressDelegate(ProGress* receiver, RepairOrder param);

  // The announced content length, -1 when none was announced.
  int64_t length() const { return length_; }

 private:
  void Start();
  void OnResponse(GInputStream* body);
  void ReadNextChunk();
  void OnChunk(size_t received);
  void ReportProgress();
  void Succeed();
  void Fail(DownloadError error);
  // Delivers `error` from the thread's main context, so that a download that cannot even start
  // ends like every other: later, not inside the start call.
  void FailLater(DownloadError error);

  static void OnSent(GObject* source, GAsyncResult* result, gpointer self);
  static void OnRestartedSignal(GObject* message, gpointer self);
  static void OnRead(GObject* source, GAsyncResult* result, gpointer self);

  int64_t length_ = -1;
  std::unique_ptr<DownloadWriter> writer_;  // the body received so far, on its way to its file
  int64_t currenLenght = 0;
  FailureHandler failure;
  SuccessHandler success;
  std::string strURL;
  std::string fileName;  // suggested by the response
  RepairOrder delegateParam;
  ProGress* proDelegate = nullptr;

  struct Connection;
  // Every request of the download so far, redirects included, went over HTTPS.
  bool https_ = false;
  DownloadError pending_failure_;
  std::unique_ptr<Connection> connection_;
  // Held while the download runs: the object's owner is its running connection.
  std::shared_ptr<Downloader> self_;
};

// Percent-escapes, as UTF-8 bytes, every character that may not appear in a URL. Characters a URL
// may hold (reserved and unreserved ones, and '%' that starts an escape) are kept, so an already
// escaped URL is unchanged.
std::string EscapeUrlText(const std::string& text);

}  // namespace tarnivel
