/*
 * Keeps an ordered list of picture decodes, each a work-pool task that writes into an Outcome it
 * shares with its Decode. Need starts the position the builder is about to draw at top priority
 * and drops every earlier one. Ahead starts later positions within the depth and byte budget. Take
 * waits on the front decode and hands its picture back or rethrows its error. Cancel raises a flag
 * that every task checks before loading, and Drop parks decodes that are still running in
 * discarded_, so their bytes still count until they end.
 */
#include "strip/decode_ahead.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "raster/error.h"
#include "raster/work_pool.h"

namespace tilora {

struct DecodeAhead::Shared {
  std::atomic<bool> cancelled{false};
};

namespace {

// What a worker hands back; read only once its task has ended.
struct Outcome {
  std::optional<DecodedPicture> picture;
  size_t bytes = 0;  // held now
};

}  // namespace

size_t PixelBytes(const Picture& picture) {
  return picture.pixels.Stride() * size_t(std::max(0, picture.pixels.Height())) +
         picture.alpha.size();
}

struct DecodeAhead::Decode {
  int index = 0;
  std::string file;
  // Shared with the worker's lambda, so the worker can still write its result after this Decode
  // has been dropped.
  std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
  std::unique_ptr<PoolTask> task;

  // A zero wait only polls; it never blocks.
  bool Ended() const { return task->WaitFor(std::chrono::milliseconds(0)); }
};

DecodeAhead::DecodeAhead(Loader load, int depth, size_t budgetBytes)
    : load_(std::move(load)),
      depth_(std::max(1, depth)),
      budget_(budgetBytes),
      shared_(std::make_shared<Shared>()) {}

DecodeAhead::~DecodeAhead() {
  Cancel();
}

void DecodeAhead::Start(int index, const std::string& file, int priority) {
  auto decode = std::make_unique<Decode>();
  decode->index = index;
  decode->file = file;
  decode->task = std::make_unique<PoolTask>(
      [load = load_, file, outcome = decode->outcome, shared = shared_] {
        // A task that begins after Cancel returns without loading, which leaves the picture empty.
        if (shared->cancelled.load()) return;
        DecodedPicture decoded = load(file);
        outcome->bytes = PixelBytes(decoded.picture);
        outcome->picture = std::move(decoded);
      },
      priority);
  // Inserting before the first higher index keeps slots_ ordered by position, which Need and Take
  // rely on by looking only at the front.
  const auto at = std::find_if(slots_.begin(), slots_.end(),
                               [index](const auto& d) { return d->index > index; });
  slots_.insert(at, std::move(decode));
}

void DecodeAhead::Drop(size_t slot) {
  std::unique_ptr<Decode> decode = std::move(slots_[slot]);
  slots_.erase(slots_.begin() + ptrdiff_t(slot));
  // One that is running ends on its own; its picture is thrown away then.
  if (!decode->task->Withdraw() && !decode->Ended()) discarded_.push_back(std::move(decode));
}

size_t DecodeAhead::BytesInFlight() {
  std::erase_if(discarded_, [](const auto& d) { return d->Ended(); });
  // Until a picture of this build has been decoded, one takes half the budget.
  size_t ended = 0, running = 0;
  for (const auto& d : slots_) {
    if (d->Ended()) {
      if (d->outcome->picture) largest_ = std::max(largest_, d->outcome->picture->decodedBytes);
      ended += d->outcome->bytes;
    } else {
      ++running;
    }
  }
  // Example: with a 100 MB budget and nothing decoded yet, each running decode counts 50 MB. Ahead
  // then allows one running decode (50 + 50 is not over 100) but refuses a second.
  const size_t estimate = largest_ > 0 ? largest_ : budget_ / 2;
  return ended + (running + discarded_.size()) * estimate;
}

// Positions below index are never drawn, so their decodes are dropped. A decode at index for a
// different file is replaced.
void DecodeAhead::Need(int index, const std::string& file) {
  while (!slots_.empty() && slots_.front()->index < index) Drop(0);
  if (!slots_.empty() && slots_.front()->index == index) {
    if (slots_.front()->file == file) return;
    Drop(0);
  }
  // The needed decode starts regardless of depth or budget.
  Start(index, file, PoolTask::kNeededNow);
}

bool DecodeAhead::Ahead(int index, const std::string& file) {
  const auto at = std::find_if(slots_.begin(), slots_.end(),
                               [index](const auto& d) { return d->index == index; });
  if (at != slots_.end()) {
    if ((*at)->file == file) return true;
    Drop(size_t(at - slots_.begin()));
  }
  // The depth counts every slot, including the one the builder needs.
  if (int(slots_.size()) >= depth_) return false;
  const size_t inFlight = BytesInFlight();  // also learns the size of decodes just ended
  const size_t estimate = largest_ > 0 ? largest_ : budget_ / 2;
  if (inFlight + estimate > budget_) return false;
  Start(index, file, PoolTask::kAhead);
  return true;
}

std::optional<DecodedPicture> DecodeAhead::Take(int index, const std::function<bool()>& keepWaiting,
                                                std::chrono::milliseconds interval) {
  // Take must follow Need for the same index, which leaves that decode at the front.
  if (slots_.empty() || slots_.front()->index != index) {
    throw Error(Format("No decode was asked for list entry %d", index));
  }
  Decode& decode = *slots_.front();
  while (!decode.task->WaitFor(interval)) {
    if (!keepWaiting()) return std::nullopt;
  }
  // The decode leaves slots_ before any rethrow, so a failed decode is not taken twice.
  const std::unique_ptr<Decode> ended = std::move(slots_.front());
  slots_.erase(slots_.begin());
  if (const std::exception_ptr failure = ended->task->Failure()) std::rethrow_exception(failure);
  // No error and no picture means the task returned early on the cancelled flag.
  if (!ended->outcome->picture) throw Error("Cannot load image. The decode was cancelled.");
  largest_ = std::max(largest_, ended->outcome->picture->decodedBytes);
  return std::move(ended->outcome->picture);
}

void DecodeAhead::Cancel() {
  shared_->cancelled.store(true);
  for (auto& d : slots_) d->task->Withdraw();
  slots_.clear();  // each waits for its running decode
  discarded_.clear();
}

}  // namespace tilora
