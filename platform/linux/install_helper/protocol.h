// The conversation between the assistant and its privileged install helper, over the helper's
// standard input and output (one socket). Every message is a frame: a kind byte, the payload's
// length in decimal digits, ':', then the payload.
//
//   helper    -> assistant  R "1"                 ready, once, after the authorisation
//   assistant -> helper     Q digest\0tool\0args  one run; fields separated by NUL bytes
//   helper    -> assistant  S status              "0" when the tool started, else an errno value
//   helper    -> assistant  O bytes               the tool's standard output (any number)
//   helper    -> assistant  E wait-status         the tool has ended; the next run may follow
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnivel::platform::install_helper {

inline constexpr char kReady = 'R';
inline constexpr char kRequest = 'Q';
inline constexpr char kStarted = 'S';
inline constexpr char kOutput = 'O';
inline constexpr char kEnded = 'E';

// Longer payloads are a broken conversation.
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

// "0" and an errno value as status texts, and back (nothing for anything else).
std::optional<int> ParseStatus(std::string_view text);

}  // namespace tarnivel::platform::install_helper
