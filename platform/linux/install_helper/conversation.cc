/*
 * Turns incoming frames into run requests, assembling the signed catalogue between them.
 * NextRequest reads frames, feeding catalogue pieces and ends into the held state, and returns at
 * the first request that decodes. Any protocol break sets broken_ for good, so every later call
 * returns nothing.
 */
#include "platform/linux/install_helper/conversation.h"

#include <utility>

namespace tarnivel::platform::install_helper {

std::optional<Request> Conversation::NextRequest() {
  while (!broken_) {
    std::optional<Frame> frame = reader_.Next();
    if (!frame) return std::nullopt;
    switch (frame->kind) {
      case kCataloguePiece:
        broken_ = !TakeCataloguePiece(frame->payload);
        break;
      case kCatalogueEnd:
        broken_ = !TakeCatalogueEnd(std::move(frame->payload));
        break;
      case kRequest: {
        // A request that fails to decode breaks the conversation instead of being skipped.
        std::optional<Request> request = DecodeRequest(frame->payload);
        broken_ = !request;
        if (request) return request;
        break;
      }
      default:
        broken_ = true;
    }
  }
  return std::nullopt;
}

bool Conversation::TakeCataloguePiece(const std::string& piece) {
  // A new catalogue replaces the one held from its first piece on: a run in between is checked
  // against none.
  held_.reset();
  // The check is a subtraction so it cannot overflow; incoming_ grows only after it passes, so it
  // never exceeds kMaxCatalogueBytes.
  if (piece.size() > kMaxCatalogueBytes - incoming_.size()) return false;
  incoming_ += piece;
  return true;
}

bool Conversation::TakeCatalogueEnd(std::string signature) {
  if (signature.size() > kMaxSignatureBytes) return false;
  // An end with no pending pieces still drops the earlier catalogue, leaving none held.
  held_.reset();
  if (!incoming_.empty())
    held_ = SignedCatalogue{std::exchange(incoming_, {}), std::move(signature)};
  return true;
}

}  // namespace tarnivel::platform::install_helper
