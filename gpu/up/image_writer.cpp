/*
 * Callers put jobs in a queue under one mutex, and a single detached thread takes them out and
 * writes them with the mutex released, so a slow disk never holds up a caller. One condition
 * variable wakes that thread; the other wakes FinishImageWrites, which needs both an empty queue
 * and no job in hand. Failed writes are only logged, as the caller has long moved on.
 */
#include "gpu/up/image_writer.h"

#include <climits>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <stb_image_write.h>

#include "base/log.h"
#include "base/log_limit.h"

namespace qv::gpu {
namespace {

struct WriterState {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<ImageWriteJob> queue;
  bool writing = false;  // a job taken from the queue is being written
  bool started = false;
};

// Made on first use and never destroyed: the thread may still run while the process ends.
WriterState& State() {
  static WriterState* state = new WriterState();
  return *state;
}

std::string PathText(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The encoder may hand over the PNG in several pieces, so each is added at the end.
void AppendPiece(void* context, void* data, int size) {
  auto* buffer = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  buffer->insert(buffer->end(), bytes, bytes + size);
}

void NoteFailure(const std::filesystem::path& path) {
  static log::LineBudget lines{8};
  if (lines.Take()) {
    log::Write(log::Severity::kError, "images: could not write %s", PathText(path).c_str());
  }
}

[[noreturn]] void ImageWriterThread() {
  WriterState& s = State();
  for (;;) {
    ImageWriteJob job;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      s.wake.wait(lock, [&] { return !s.queue.empty(); });
      job = std::move(s.queue.front());
      s.queue.pop_front();
      // Set under the same lock as the pop; otherwise FinishImageWrites could see an empty queue
      // and return while this job is still unwritten.
      s.writing = true;
    }
    // An existing file is never overwritten; a status that cannot be read counts as none.
    std::error_code ec;
    if (!std::filesystem::exists(job.path, ec) &&
        !WritePngFile(job.path, job.width, job.height, job.pixels))
      NoteFailure(job.path);
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.writing = false;
    }
    s.idle.notify_all();
  }
}

}  // namespace

void QueueImageWrite(std::filesystem::path path, uint32_t width, uint32_t height,
                     std::vector<uint8_t> pixels) {
  WriterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.queue.push_back({std::move(path), width, height, std::move(pixels)});
  s.wake.notify_one();
  // Checked under the mutex, so two first callers cannot start two threads. The notify above may
  // find no thread yet, which is fine: the new one checks the queue before it waits.
  if (!s.started) {
    s.started = true;
    std::thread(ImageWriterThread).detach();
  }
}

bool FinishImageWrites(std::chrono::milliseconds limit) {
  WriterState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.idle.wait_for(lock, limit, [&] { return s.queue.empty() && !s.writing; });
}

bool WritePngFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                  std::span<const uint8_t> pixels) {
  if (width == 0 || height == 0) return false;
  // The encoder takes int sizes. A width of 536870911 gives rows of 2147483644 bytes and passes;
  // one more is refused. These limits also keep the 64-bit product below from overflowing.
  if (uint64_t{width} * 4 > INT_MAX || height > INT_MAX) return false;
  if (pixels.size() < uint64_t{width} * height * 4) return false;
  std::vector<uint8_t> png;
  if (!stbi_write_png_to_func(AppendPiece, &png, static_cast<int>(width), static_cast<int>(height),
                              4, pixels.data(), static_cast<int>(width * 4))) {
    return false;
  }
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path part = path;
  part += ".part";
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes the last bytes, so the check after it also catches a disk that filled up at
    // the end.
    file.close();
    if (!file) return false;
  }
  std::filesystem::rename(part, path, ec);
  return !ec;
}

}  // namespace qv::gpu
