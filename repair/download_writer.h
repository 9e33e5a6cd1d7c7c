// Writes a download's body to the download's own file while it arrives, hashing it on the way.
// The receiving thread fills one of a few fixed pieces at a time and hands it on to three threads
// of the writer's own, one per step: the MD5, the SHA-256 and the write to the file. Receiving and
// the three steps overlap, so the download takes about as long as its slowest step (the MD5),
// not their sum. No more of the body than those pieces is ever held in memory.
#pragma once

#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "base/unique_fd.h"
#include "repair/downloaded_file.h"

namespace tarnivel {

class DownloadWriter {
 public:
  // Large pieces: handing one on wakes other threads, which costs more than the bytes it holds.
  static constexpr size_t kPieceSize = 4 * 1024 * 1024;
  static constexpr size_t kPieces = 4;

  // A writer for a new file of its own in `dir`; nothing when the file cannot be created (errno
  // tells why).
  static std::unique_ptr<DownloadWriter> Create(const std::string& dir);
  // Stops its threads; the file is removed unless Finish has handed it over.
  ~DownloadWriter();
  DownloadWriter(const DownloadWriter&) = delete;
  DownloadWriter& operator=(const DownloadWriter&) = delete;

  // Where to receive the next bytes of the body: the free part of the piece being filled. Waits
  // while every piece is still being hashed or written: a disk slower than the network slows the
  // receiver down instead of filling memory.
  std::span<char> Space();
  // Adds the first `size` bytes of Space() to the body; a full piece is handed on. False once
  // writing the file has failed.
  bool Add(size_t size);
  // Waits for the last piece and closes the file. The file with its digests (`https` as the
  // download saw it), or nothing when anything failed; the file is then removed.
  std::optional<DownloadedFile> Finish(bool https);

 private:
  struct Piece {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    size_t pending = 0;  // steps that have not yet done with it
  };
  // One step every piece goes through, on a thread of its own, in the order pieces arrive.
  struct Step {
    std::function<bool(const Piece&)> work;  // false: the step failed, and skips the rest
    std::deque<size_t> queue;
    bool failed = false;
    std::thread thread;
  };

  DownloadWriter(UniqueFd fd, std::string path);
  void HandOn();
  void Run(Step& step);
  bool WriteToFile(const Piece& piece);
  void WriteBehind(size_t written);
  void StopSteps();
  bool AnyStepFailed() const;

  UniqueFd fd_;
  std::string path_;
  bool handed_over_ = false;
  int64_t size_ = 0;
  off_t written_ = 0;  // by the file step, which alone touches it
  Digest md5_;
  Digest sha256_;

  mutable std::mutex mutex_;
  std::condition_variable work_added_;  // a piece for the steps, or the end
  std::condition_variable piece_freed_;
  std::vector<Piece> pieces_;
  std::deque<size_t> free_;  // pieces the receiver may fill
  std::optional<size_t> filling_;
  bool stopping_ = false;
  std::array<Step, 3> steps_;
};

}  // namespace tarnivel
