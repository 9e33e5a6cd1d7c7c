// The conversation between the assistant and its privileged install helper, over the helper's
// standard input and output (one socket). Every message is a frame: a kind byte, the payload's
// length in decimal digits, ':', then the payload.
//
//   helper    -> assistant  R "1"                 ready, once, after the authorisation
//   assistant -> helper     C bytes               a piece of the signed catalogue's envelope,
//                                                 exactly as served; pieces follow in order
//   assistant -> helper     V signature           the signature text: the pieces since the last
//                                                 V are the whole envelope, which the runs after
//                                                 it are checked against (no pieces: none)
//   assistant -> helper     Q digest\0tool\0args  one run; fields separated by NUL bytes; the
//                                                 package MD5 named there counts only where no
//                                                 signing key is deployed
//   helper    -> assistant  S status              "0" when the tool started, else an errno value
//   helper    -> assistant  O bytes               the tool's standard output (any number)
//   helper    -> assistant  E wait-status         the tool has ended; the next run may follow
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trust/signed_catalogue.h"

namespace tarnivel::platform::install_helper {

inline constexpr char kReady = 'R';
inline constexpr char kRequest = 'Q';
inline constexpr char kStarted = 'S';
inline constexpr char kOutput = 'O';
inline constexpr char kEnded = 'E';

inline constexpr char kCataloguePiece = 'C';
inline constexpr char kCatalogueEnd = 'V';

// Longer payloads are a broken conversation. A catalogue (up to kMaxCatalogueBytes) travels in
// pieces of this size; it is sent once and again only when it changes.
inline constexpr size_t kMaxPayload = 1 << 20;

struct Frame {
  char kind = 0;
  std::string payload;
};

// Writes one frame; false when the peer is gone. Never raises SIGPIPE.
bool WriteFrame(int fd, char kind, std::string_view payload);

// Reads frames from a descriptor it does not own.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd) {}
  // The next frame; nothing at the end of input or for a malformed frame.
  std::optional<Frame> Next();

 private:
  bool Fill();
  std::optional<char> NextByte();

  int fd_;
  std::string buffer_;
  size_t position_ = 0;
};

struct Request {
  std::string package_md5;
  std::string tool;
  std::vector<std::string> args;
};

// Nothing when a field holds a NUL byte, which the encoding cannot carry.
std::optional<std::string> EncodeRequest(const Request& request);
// Nothing for a payload with fewer than two fields.
std::optional<Request> DecodeRequest(std::string_view payload);

// Sends `catalogue` (null: none) as pieces and its end; false when the peer is gone or the
// catalogue is larger than kMaxCatalogueBytes.
bool WriteCatalogue(int fd, const SignedCatalogue* catalogue);

// "0" and an errno value as status texts, and back (nothing for anything else).
std::optional<int> ParseStatus(std::string_view text);

}  // namespace tarnivel::platform::install_helper
