// The assistant's side of the conversation as the helper reads it, the input that root takes
// from an unprivileged process: frames, run requests, and the signed catalogue sent before them.
#pragma once

#include <optional>
#include <string>

#include "platform/linux/install_helper/protocol.h"
#include "trust/signed_catalogue.h"

namespace tarnivel::platform::install_helper {

class Conversation {
 public:
  // Reads `in_fd`, which it does not own.
  explicit Conversation(int in_fd) : reader_(in_fd) {}

  // The next run request; nothing once the input ends, with a malformed frame too, or breaks the
  // protocol (then broken() is true).
  std::optional<Request> NextRequest();
  // Whether the input broke the protocol: a frame of another kind, a request of fewer than two
  // fields, a catalogue or signature over its size.
  bool broken() const { return broken_; }
  // The signed catalogue completed last; null when none was sent, the last one was empty, or
  // pieces of a newer one have come without their end.
  const SignedCatalogue* catalogue() const { return held_ ? &*held_ : nullptr; }

 private:
  // False when the frame breaks the protocol.
  bool TakeCataloguePiece(const std::string& piece);
  bool TakeCatalogueEnd(std::string signature);

  FrameReader reader_;
  std::optional<SignedCatalogue> held_;
  std::string incoming_;
  bool broken_ = false;
};

}  // namespace tarnivel::platform::install_helper
