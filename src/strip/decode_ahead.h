#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace tilora {

class PoolTask;

// What a worker hands the builder: the decoded picture, or what was made of it there.
struct DecodedPicture {
  Picture picture;
  // The decoded picture's size, which places its thumbnail; picture may be smaller by now.
  int width = 0;
  int height = 0;
  // picture is already the quality thumbnail of the rectangle that size fits in the cell.
  bool qualityThumbnail = false;
  // The bytes the decode held at its largest, for the budget of decodes in flight.
  size_t decodedBytes = 0;
};

// The bytes of a picture's pixels and alpha.
size_t PixelBytes(const Picture& picture);

// Decodes the pictures of a build on the work pool ahead of the builder, which draws them in
// list order. A decode is tied to a list position and the file that was there when it was
// asked for; the builder takes it only for the same file at the same position, so a list
// that changes during the build is drawn exactly as if every picture were decoded when the
// builder reaches it. A decode's error waits in its decode until the builder takes it.
class DecodeAhead {
 public:
  // Decodes one file on a worker thread: safe to call from any thread.
  using Loader = std::function<DecodedPicture(const std::string& file)>;

  // At most `depth` decodes in flight, counting the one the builder waits for, and their
  // pixels within budgetBytes: those handed back count at their size, those still running
  // at the largest decodedBytes so far. The one the builder needs always starts.
  DecodeAhead(Loader load, int depth, size_t budgetBytes);
  // Cancel(): nothing of the build runs on after it.
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Forgets the decodes of positions before index, and starts one of file for index unless
  // one has been started for that same file there.
  void Need(int index, const std::string& file);
  // Starts a decode of file for a later position if there is room for one (depth and
  // budget) and it has none; false when there is no room.
  bool Ahead(int index, const std::string& file);

  // The picture Need asked for: waits for its decode, calling keepWaiting every
  // `interval` until it ends; nullopt when keepWaiting says to stop. Rethrows the decode's
  // error.
  std::optional<DecodedPicture> Take(
      int index, const std::function<bool()>& keepWaiting,
      std::chrono::milliseconds interval = std::chrono::milliseconds(10));

  // Takes back every decode not started and waits for those running to end.
  void Cancel();

  struct Decode;
  struct Shared;

 private:
  void Start(int index, const std::string& file, int priority);
  void Drop(size_t slot);
  size_t BytesInFlight();

  Loader load_;
  int depth_;
  size_t budget_;
  size_t largest_ = 0;
  std::shared_ptr<Shared> shared_;
  std::vector<std::unique_ptr<Decode>> slots_;      // ordered by position
  std::vector<std::unique_ptr<Decode>> discarded_;  // replaced while running: end on their own
};

}  // namespace tilora
