#include "repair/download_writer.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>

namespace tarnivel {
namespace {

bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<DownloadWriter> DownloadWriter::Create(const std::string& dir) {
  std::string path = dir + "/download-XXXXXX";
  // Created exclusively under a fresh name, readable by the user alone.
  UniqueFd fd(g_mkstemp_full(path.data(), O_WRONLY | O_CLOEXEC, 0600));
  if (!fd) return nullptr;
  return std::unique_ptr<DownloadWriter>(new DownloadWriter(std::move(fd), std::move(path)));
}

DownloadWriter::DownloadWriter(UniqueFd fd, std::string path)
    : fd_(std::move(fd)), path_(std::move(path)), md5_(EVP_md5()), sha256_(EVP_sha256()) {
  pieces_.resize(kPieces);
  for (size_t i = 0; i < kPieces; ++i) {
    pieces_[i].bytes = std::make_unique_for_overwrite<char[]>(kPieceSize);
    free_.push_back(i);
  }
  steps_[0].work = [this](const Piece& piece) {
    return md5_.Update(piece.bytes.get(), piece.size);
  };
  steps_[1].work = [this](const Piece& piece) {
    return sha256_.Update(piece.bytes.get(), piece.size);
  };
  steps_[2].work = [this](const Piece& piece) { return WriteToFile(piece); };
  for (Step& step : steps_) step.thread = std::thread([this, &step] { Run(step); });
}

DownloadWriter::~DownloadWriter() {
  StopSteps();
  fd_.reset();
  if (!handed_over_) g_unlink(path_.c_str());
}

std::span<char> DownloadWriter::Space() {
  std::unique_lock lock(mutex_);
  if (!filling_) {
    piece_freed_.wait(lock, [this] { return !free_.empty(); });
    filling_ = free_.front();
    free_.pop_front();
    pieces_[*filling_].size = 0;
  }
  Piece& piece = pieces_[*filling_];
  return {piece.bytes.get() + piece.size, kPieceSize - piece.size};
}

bool DownloadWriter::Add(size_t size) {
  Space();  // a piece to add to, even when the caller never asked for one
  std::lock_guard lock(mutex_);
  pieces_[*filling_].size += size;
  size_ += static_cast<int64_t>(size);
  if (pieces_[*filling_].size == kPieceSize) HandOn();
  return !steps_[2].failed;
}

void DownloadWriter::HandOn() {
  pieces_[*filling_].pending = steps_.size();
  for (Step& step : steps_) step.queue.push_back(*filling_);
  filling_.reset();
  work_added_.notify_all();
}

std::optional<DownloadedFile> DownloadWriter::Finish(bool https) {
  {
    std::lock_guard lock(mutex_);
    if (filling_) HandOn();
  }
  StopSteps();
  if (AnyStepFailed()) return std::nullopt;
  std::optional<std::string> md5 = md5_.FinishHex();
  std::optional<std::string> sha256 = sha256_.FinishHex();
  // close() reports the last write errors that some file systems keep until then.
  if (!md5 || !sha256 || close(fd_.release()) != 0) return std::nullopt;
  handed_over_ = true;
  return DownloadedFile(path_, size_, std::move(*md5), std::move(*sha256), https);
}

void DownloadWriter::Run(Step& step) {
  for (;;) {
    size_t index;
    bool failed;
    {
      std::unique_lock lock(mutex_);
      work_added_.wait(lock, [&] { return !step.queue.empty() || stopping_; });
      if (step.queue.empty()) return;  // stopping, and every piece handed on is done
      index = step.queue.front();
      step.queue.pop_front();
      failed = step.failed;
    }
    // The receiver refills a piece only once every step is done with it.
    const bool worked = failed || step.work(pieces_[index]);
    std::lock_guard lock(mutex_);
    if (!worked) step.failed = true;
    if (--pieces_[index].pending == 0) {
      free_.push_back(index);
      piece_freed_.notify_one();
    }
  }
}

bool DownloadWriter::WriteToFile(const Piece& piece) {
  if (!WriteAll(fd_.get(), piece.bytes.get(), piece.size)) return false;
  WriteBehind(piece.size);
  return true;
}

// The file's pages are written out as the download goes, and dropped from the cache two pieces
// later: however large the package, it never holds more than a few pieces of dirty cache (which
// makes the whole desktop wait when the kernel flushes it at once), and the cache pages are
// reused while they are warm, which on virtual machines costs far less than fresh ones. Both
// calls are advice: where a file system ignores them, nothing changes but the cache.
void DownloadWriter::WriteBehind(size_t written) {
  sync_file_range(fd_.get(), written_, static_cast<off_t>(written), SYNC_FILE_RANGE_WRITE);
  constexpr auto kLag = static_cast<off_t>(2 * kPieceSize);
  if (written_ >= kLag) {
    const off_t settled = written_ - kLag;
    sync_file_range(
        fd_.get(), settled, kPieceSize,
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    posix_fadvise(fd_.get(), settled, kPieceSize, POSIX_FADV_DONTNEED);
  }
  written_ += static_cast<off_t>(written);
}

void DownloadWriter::StopSteps() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    work_added_.notify_all();
  }
  for (Step& step : steps_) {
    if (step.thread.joinable()) step.thread.join();
  }
}

bool DownloadWriter::AnyStepFailed() const {
  std::lock_guard lock(mutex_);
  for (const Step& step : steps_) {
    if (step.failed) return true;
  }
  return false;
}

}  // namespace tarnivel
