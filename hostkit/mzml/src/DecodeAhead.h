#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "ElementDecoder.h"

namespace hostkit {

// Decodes the spectra a caller will ask for next on worker threads while it works on the one it
// has. The caller names its order and takes the spectra in it; each comes back exactly as a decode
// on the caller's thread would give it, a failure included. At most `depth` are ahead, so memory
// does not grow with the file.
class DecodeAhead {
  public:
    DecodeAhead(const Acquisition::Index& index, unsigned workers, std::size_t depth);
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // False when the system started none of the workers; nothing is then decoded ahead.
    bool HasWorkers() const { return !workers_.empty(); }

    // Takes the spectrum at `order[next]` into `out` if it is the first one ahead, rethrowing its
    // ReadError, and keeps the workers busy after it. False, taking nothing, when it was not ahead:
    // the caller decodes it and calls Follow.
    bool Take(std::span<const std::uint32_t> order, std::size_t next, SpectrumArrays& out,
              MzRange& range);

    // Queues the positions from `order[next]` on. A walk along another order forgets the old one.
    void Follow(std::span<const std::uint32_t> order, std::size_t next);

    // Forgets everything queued or decoded; waits for the decodes under way.
    void Forget();

  private:
    enum class SlotState { Queued, Running, Done };
    // What the caller waits for, so a worker wakes it only then: a spectrum per worker from the
    // next one on, or no decode under way.
    enum class Awaited { Nothing, FirstSpectra, NoDecodeRunning };
    struct Slot {
        std::uint32_t position = 0;
        SlotState state = SlotState::Queued;
        SpectrumArrays arrays;
        MzRange range;
        std::exception_ptr failure;
    };

    void Work();
    bool FillLocked();  // true when it queued anything
    bool AnyQueuedLocked();
    void ForgetLocked(std::unique_lock<std::mutex>& lock);
    void WaitLocked(std::unique_lock<std::mutex>& lock, Awaited awaited);
    bool AwaitedLocked();
    Slot& SlotAt(std::size_t i) { return ring_[(head_ + i) % ring_.size()]; }

    const Acquisition::Index& index_;
    std::vector<Slot> ring_;
    std::size_t head_ = 0;   // the oldest slot in use
    std::size_t count_ = 0;  // slots in use, in order from head_
    std::span<const std::uint32_t> order_;
    std::size_t nextToQueue_ = 0;  // in order_
    std::size_t nextToTake_ = 0;   // in order_, the position at head_
    bool stopping_ = false;
    // Wake-ups cost a system call each: only a thread that waits is woken.
    unsigned idleWorkers_ = 0;
    Awaited awaited_ = Awaited::Nothing;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::vector<std::thread> workers_;
};

}  // namespace hostkit
