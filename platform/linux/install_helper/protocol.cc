/*
 * Frames the helper conversation both ways: WriteFrame and WriteCatalogue put a kind byte, a
 * decimal length, ':' and the payload on a descriptor, and FrameReader takes frames back off
 * buffered reads. Requests travel as NUL-joined fields through EncodeRequest and DecodeRequest. A
 * FrameReader keeps unread bytes between calls, so every frame on one descriptor must go through
 * the same reader.
 */
#include "platform/linux/install_helper/protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace tarnivel::platform::install_helper {
namespace {

constexpr size_t kReadSize = 64 * 1024;
constexpr size_t kMaxLengthDigits = 8;

// send() with MSG_NOSIGNAL on sockets; plain write() on anything else (pipes in tests).
ssize_t WriteSome(int fd, const char* bytes, size_t size) {
  // On a socket, MSG_NOSIGNAL turns a gone peer into EPIPE instead of a signal; ENOTSOCK is the
  // only error that falls back to write().
  const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
  if (sent >= 0 || errno != ENOTSOCK) return sent;
  return write(fd, bytes, size);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = WriteSome(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress ends the loop as a failure.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteFrame(int fd, char kind, std::string_view payload) {
  if (payload.size() > kMaxPayload) return false;
  std::string frame(1, kind);
  // For example, kind 'S' with payload "0" gives "S1:0".
  frame += std::to_string(payload.size());
  frame += ':';
  frame.append(payload);
  return WriteAll(fd, frame);
}

bool FrameReader::Fill() {
  // Consumed bytes are dropped before reading more, so the buffer holds only the current frame and
  // what follows it.
  if (position_ > 0) {
    buffer_.erase(0, position_);
    position_ = 0;
  }
  char chunk[kReadSize];
  for (;;) {
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

std::optional<char> FrameReader::NextByte() {
  if (position_ == buffer_.size() && !Fill()) return std::nullopt;
  return buffer_[position_++];
}

std::optional<Frame> FrameReader::Next() {
  Frame frame;
  const std::optional<char> kind = NextByte();
  if (!kind) return std::nullopt;
  frame.kind = *kind;

  size_t length = 0;
  size_t digits = 0;
  for (;;) {
    const std::optional<char> byte = NextByte();
    if (!byte) return std::nullopt;
    // At least one digit must come before ':'. Eight digits cap the value at 99,999,999, so length
    // cannot overflow before kMaxPayload (1,048,576) is checked.
    if (*byte == ':' && digits > 0) break;
    if (*byte < '0' || *byte > '9' || ++digits > kMaxLengthDigits) return std::nullopt;
    length = length * 10 + static_cast<size_t>(*byte - '0');
  }
  if (length > kMaxPayload) return std::nullopt;

  // A payload split across reads is gathered here; if input ends inside it, the whole frame is
  // refused.
  while (buffer_.size() - position_ < length) {
    if (!Fill()) return std::nullopt;
  }
  frame.payload.assign(buffer_, position_, length);
  position_ += length;
  return frame;
}

bool WriteCatalogue(int fd, const SignedCatalogue* catalogue) {
  if (catalogue == nullptr) return WriteFrame(fd, kCatalogueEnd, {});
  if (catalogue->envelope.size() > kMaxCatalogueBytes ||
      catalogue->signature.size() > kMaxSignatureBytes) {
    return false;
  }
  std::string_view envelope = catalogue->envelope;
  while (!envelope.empty()) {
    // Within the size limit, an envelope of 1 MiB plus one byte would go as a full piece, then a
    // one-byte piece, then the V frame. An empty envelope sends only the V frame.
    const std::string_view piece = envelope.substr(0, kMaxPayload);
    if (!WriteFrame(fd, kCataloguePiece, piece)) return false;
    envelope.remove_prefix(piece.size());
  }
  return WriteFrame(fd, kCatalogueEnd, catalogue->signature);
}

std::optional<std::string> EncodeRequest(const Request& request) {
  std::vector<const std::string*> fields{&request.package_md5, &request.tool};
  for (const std::string& argument : request.args) fields.push_back(&argument);
  std::string payload;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i]->find('\0') != std::string::npos) return std::nullopt;
    if (i > 0) payload += '\0';
    payload += *fields[i];
  }
  return payload;
}

std::optional<Request> DecodeRequest(std::string_view payload) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = payload.find('\0', start);
    // Every NUL starts a new field, so a trailing NUL yields an empty last argument and a payload
    // without any NUL is a single field.
    fields.emplace_back(payload.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (fields.size() < 2) return std::nullopt;
  Request request{std::move(fields[0]), std::move(fields[1]), {}};
  request.args.assign(std::make_move_iterator(fields.begin() + 2),
                      std::make_move_iterator(fields.end()));
  return request;
}

std::optional<int> ParseStatus(std::string_view text) {
  int status = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
  // from_chars accepts a leading minus but no plus sign or blanks; anything after the number, or
  // empty text, is refused.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return status;
}

}  // namespace tarnivel::platform::install_helper
