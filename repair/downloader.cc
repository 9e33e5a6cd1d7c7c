/*
 * Fetches one file over HTTP or HTTPS on the calling thread's main context and streams its body
 * into a DownloadWriter, ending in exactly one of two handlers. asynchronousDownload holds the
 * object through self_ and counts pending work, then Start escapes and checks the URL and sends a
 * GET through a session with a timeout. OnSent hands the body stream to OnResponse, which checks
 * the announced length, picks a file name and opens the writer; after that, ReadNextChunk and
 * OnRead/OnChunk loop until end of stream, with a size check and a progress report for each chunk.
 * https_ stays true only while every address, redirects included, is HTTPS. Succeed and Fail each
 * take self_ into a local, call their handler, drop the connection and end the pending work.
 */
#include "repair/downloader.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <optional>

#include "base/glib_handles.h"
#include "base/main_thread.h"
#include "repair/download_writer.h"

namespace tarnivel {
namespace {

// Packages may come from slow servers: any I/O step (connecting, waiting for the response, each
// body read) that sees no byte for this long fails the download.
constexpr guint kTimeoutSeconds = 10;

// Only ASCII letters, digits and the listed marks are kept, so every byte of 0x80 or above, as in
// UTF-8 text, gets escaped.
bool KeptInUrl(unsigned char byte) {
  if (g_ascii_isalnum(byte)) return true;
  // Unreserved and reserved characters of a URL.
  static constexpr std::string_view kKept = "-._~:/?#[]@!$&'()*+,;=";
  return kKept.find(static_cast<char>(byte)) != std::string_view::npos;
}

// The bounds test runs before either digit is read, so a '%' in one of the last two places is
// never an escape: "50%" becomes "50%25", while "a%2Fb" keeps its "%2F".
bool StartsEscape(const std::string& text, size_t at) {
  return text[at] == '%' && at + 2 < text.size() && g_ascii_isxdigit(text[at + 1]) &&
         g_ascii_isxdigit(text[at + 2]);
}

// A failure without a GError still reaches the handler with a domain, a code and a message.
DownloadError ErrorFrom(const GError* error) {
  if (error == nullptr) return {G_IO_ERROR, G_IO_ERROR_FAILED, "download failed"};
  return {error->domain, error->code, error->message};
}

// Trailing slashes are dropped first, so "/pkgs/tool%20x.deb/" yields "tool x.deb"; a path with no
// slash is used whole, and a path made only of slashes yields "".
std::string LastPathComponent(GUri* uri) {
  std::string_view path = g_uri_get_path(uri);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  const std::string segment(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // An escaped NUL cannot be a file name; such a segment is kept as it was sent.
  GCharPtr unescaped(g_uri_unescape_string(segment.c_str(), nullptr));
  return unescaped ? std::string(unescaped.get()) : segment;
}

// The name the server suggests in Content-Disposition, else the last component of the URL the
// response came from (after redirects).
std::string SuggestedFileName(SoupMessage* message) {
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  GHashTable* params = nullptr;
  std::string name;
  // The parameter table belongs to the caller and is destroyed here. An absent or empty "filename"
  // falls back to the URL.
  if (soup_message_headers_get_content_disposition(headers, nullptr, &params)) {
    const auto* filename = static_cast<const char*>(g_hash_table_lookup(params, "filename"));
    if (filename != nullptr) name = filename;
    g_hash_table_destroy(params);
  }
  if (name.empty()) name = LastPathComponent(soup_message_get_uri(message));
  return name;
}

// A null URI counts as not HTTPS, and the scheme is compared without regard to case.
bool IsHttps(GUri* uri) {
  const char* scheme = uri != nullptr ? g_uri_get_scheme(uri) : nullptr;
  return scheme != nullptr && g_ascii_strcasecmp(scheme, "https") == 0;
}

DownloadError TooLarge(int64_t size) {
  return {G_IO_ERROR, G_IO_ERROR_MESSAGE_TOO_LARGE,
          "the body of " + std::to_string(size) + " bytes or more exceeds the download limit of " +
              std::to_string(DownloadSizeLimit()) + " bytes"};
}

// The GIO code is derived from errno, and the message joins `what` with the system's text for that
// number.
DownloadError ErrnoError(int number, const std::string& what) {
  return {G_IO_ERROR, g_io_error_from_errno(number), what + ": " + g_strerror(number)};
}

// Chunked or close-delimited bodies give -1, and so does a negative length. ReportProgress then
// stays silent, because it needs a positive length.
int64_t AnnouncedLength(SoupMessage* message) {
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return -1;
  const goffset length = soup_message_headers_get_content_length(headers);
  return length >= 0 ? static_cast<int64_t>(length) : -1;
}

}  // namespace

bool DownloadError::TimedOut() const {
  return domain == G_IO_ERROR && code == G_IO_ERROR_TIMED_OUT;
}

struct Downloader::Connection {
  GObjectPtr<SoupSession> session;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> body;
  GMainContextPtr context;
};

// Each byte that is not kept becomes '%' and two uppercase hex digits: "a b" becomes "a%20b", and
// the UTF-8 bytes C3 A9 become "%C3%A9".
std::string EscapeUrlText(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (KeptInUrl(byte) || StartsEscape(text, i)) {
      escaped += static_cast<char>(byte);
      continue;
    }
    escaped += '%';
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 0x0F];
  }
  return escaped;
}

// The object is always shared-owned, which shared_from_this in asynchronousDownload requires.
std::shared_ptr<Downloader> Downloader::Create() {
  return std::make_shared<Downloader>(Key{});
}

Downloader::Downloader(Key) {}
Downloader::~Downloader() = default;

void Downloader::asynchronousDownload_failure_success(const std::string& url,
                                                      FailureHandler failure_handler,
                                                      SuccessHandler success_handler) {
  failure = std::move(failure_handler);
  success = std::move(success_handler);
  asynchronousDownload(url);
}

void Downloader::setProgressDelegate(ProGress* receiver, RepairOrder param) {
  proDelegate = receiver;
  delegateParam = std::move(param);
}

// self_ and PendingWork::Begin are paired with the move of self_ and PendingWork::End in Succeed
// or Fail. The byte count starts again from zero for each start.
void Downloader::asynchronousDownload(const std::string& url) {
  currenLenght = 0;
  strURL = url;
  self_ = shared_from_this();
  PendingWork::Begin();
  Start();
}

void Downloader::Start() {
  connection_ = std::make_unique<Connection>();
  // The thread-default context is kept so that FailLater delivers on the same thread that started
  // the download.
  connection_->context.reset(g_main_context_ref_thread_default());

  // Escaping comes before parsing, so spaces or non-ASCII text in the address do not make the
  // parse fail.
  const std::string escaped = EscapeUrlText(strURL);
  GErrorPtr error;
  GUriPtr uri(
      g_uri_parse(escaped.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), error.out()));
  const char* scheme = uri ? g_uri_get_scheme(uri.get()) : nullptr;
  const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  // Only http and https with a non-empty host go on. The parser's own message is preferred when
  // there is one.
  const bool usable =
      scheme != nullptr && host != nullptr && host[0] != '\0' &&
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
  if (!usable) {
    FailLater({G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
               error ? error.message() : "not an http or https URL: " + escaped});
    return;
  }

  connection_->session.reset(soup_session_new_with_options("timeout", kTimeoutSeconds, nullptr));
  connection_->message.reset(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
  https_ = IsHttps(uri.get());
  // A redirect restarts the message with its new address: one step in the clear is enough for
  // the download not to count as HTTPS.
  g_signal_connect(connection_->message.get(), "restarted",
                   G_CALLBACK(&Downloader::OnRestartedSignal), this);
  // `this` is passed raw; self_ keeps it alive until the callback has run.
  soup_session_send_async(connection_->session.get(), connection_->message.get(),
                          G_PRIORITY_DEFAULT, nullptr, &Downloader::OnSent, this);
}

void Downloader::OnSent(GObject* source, GAsyncResult* result, gpointer self) {
  auto* downloader = static_cast<Downloader*>(self);
  GErrorPtr error;
  // A null stream means the request itself failed. Otherwise the stream is handed to OnResponse,
  // whose reset takes it over.
  GInputStream* body = soup_session_send_finish(SOUP_SESSION(source), result, error.out());
  if (body == nullptr) {
    downloader->Fail(ErrorFrom(error.get()));
    return;
  }
  downloader->OnResponse(body);
}

void Downloader::OnRestartedSignal(GObject* message, gpointer self) {
  if (!IsHttps(soup_message_get_uri(SOUP_MESSAGE(message)))) {
    static_cast<Downloader*>(self)->https_ = false;
  }
}

void Downloader::OnResponse(GInputStream* body) {
  connection_->body.reset(body);
  length_ = AnnouncedLength(connection_->message.get());
  fileName = SuggestedFileName(connection_->message.get());
  // A missing length (-1) passes this check; such bodies are limited chunk by chunk in OnChunk.
  if (length_ > DownloadSizeLimit()) {
    Fail(TooLarge(length_));
    return;
  }
  // A response that arrives again starts a new file; the old one goes with its writer.
  writer_.reset();
  const std::string dir = PackagesDir();
  writer_ = DownloadWriter::Create(dir);
  if (!writer_) {
    Fail(ErrnoError(errno, "cannot create the download's file in " + dir));
    return;
  }
  ReadNextChunk();
}

void Downloader::ReadNextChunk() {
  // The read goes straight into the writer's free space, and Add then commits the `received` bytes
  // placed there.
  const std::span<char> space = writer_->Space();
  g_input_stream_read_async(connection_->body.get(), space.data(), space.size(), G_PRIORITY_DEFAULT,
                            nullptr, &Downloader::OnRead, this);
}

void Downloader::OnRead(GObject* source, GAsyncResult* result, gpointer self) {
  auto* downloader = static_cast<Downloader*>(self);
  GErrorPtr error;
  const gssize received = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
  // A negative count is an error and zero is the end of the body. Either one ends the read loop,
  // which otherwise continues through OnChunk.
  if (received < 0) {
    downloader->Fail(ErrorFrom(error.get()));
  } else if (received == 0) {
    downloader->Succeed();
  } else {
    downloader->OnChunk(static_cast<size_t>(received));
  }
}

void Downloader::OnChunk(size_t received) {
  // The check counts the new chunk before it is written. With a limit of 1000, 900 bytes so far
  // and a 200-byte chunk, the download fails reporting 1100 bytes.
  if (currenLenght + static_cast<int64_t>(received) > DownloadSizeLimit()) {
    Fail(TooLarge(currenLenght + static_cast<int64_t>(received)));
    return;
  }
  if (!writer_->Add(received)) {
    Fail({G_IO_ERROR, G_IO_ERROR_FAILED, "cannot write the download's file"});
    return;
  }
  // The count grows only after a successful write, so it always matches what the writer holds.
  currenLenght += static_cast<int64_t>(received);
  ReportProgress();
  ReadNextChunk();
}

void Downloader::ReportProgress() {
  if (length_ <= 0 || proDelegate == nullptr) return;
  // For example, 250 of 1000 announced bytes gives 0.25.
  const double fraction = static_cast<double>(currenLenght) / static_cast<double>(length_);
  proDelegate->postPro_with(fraction, delegateParam);
  std::printf("didReceiveData : %" PRId64 " / %" PRId64 " = %lf\r\n", currenLenght, length_,
              fraction);
}

void Downloader::Succeed() {
  // A redirect to a plain address ends in a response whose own address tells as much.
  if (!IsHttps(soup_message_get_uri(connection_->message.get()))) https_ = false;
  // Finish gets the final HTTPS verdict, so the file can record whether every hop was encrypted.
  std::optional<DownloadedFile> file = writer_->Finish(https_);
  writer_.reset();
  // Fail is reached here while self_ is still held, so Fail does the single release and
  // PendingWork::End.
  if (!file) {
    Fail({G_IO_ERROR, G_IO_ERROR_FAILED, "cannot write the download's file"});
    return;
  }
  // Released when this returns, after the handler: the handler may still read every field.
  std::shared_ptr<Downloader> keep = std::move(self_);
  g_input_stream_close(connection_->body.get(), nullptr, nullptr);
  if (success) success(*file, fileName);
  // Dropping the file after the handler removes it, unless the handler moved it away.
  file.reset();
  // This may drop the last reference other than `keep`, so the object can be destroyed when the
  // method returns.
  connection_.reset();
  PendingWork::End();
}

void Downloader::Fail(DownloadError error) {
  std::shared_ptr<Downloader> keep = std::move(self_);
  // Closing a body that has not been read to its end would otherwise read the rest first.
  if (connection_->session) soup_session_abort(connection_->session.get());
  // What was received is removed before anyone hears of the failure.
  writer_.reset();
  if (failure) failure(error);
  connection_.reset();
  PendingWork::End();
}

void Downloader::FailLater(DownloadError error) {
  // The error waits in a member because the idle callback receives only `this`.
  pending_failure_ = std::move(error);
  GSourcePtr source(g_idle_source_new());
  // `this` stays alive until Fail has run: self_ holds it.
  g_source_set_callback(
      source.get(),
      [](gpointer data) {
        auto* downloader = static_cast<Downloader*>(data);
        downloader->Fail(std::move(downloader->pending_failure_));
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // g_source_attach takes its own reference to the source, so releasing `source` at scope end
  // leaves the source attached.
  g_source_attach(source.get(), connection_->context.get());
}

}  // namespace tarnivel
