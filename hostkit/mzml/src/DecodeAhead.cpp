/*
 * Keeps a ring of spectra being decoded ahead of the caller. Follow sets the walk and queues its
 * positions, workers move a slot from Queued through Running to Done, and Take hands out the
 * oldest slot and refills the ring. The mutex guards all of this state except the arrays and range
 * of a Running slot, which its worker writes without the lock. Workers sleep on queued_, the
 * caller on finished_.
 */
#include "DecodeAhead.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace hostkit {

DecodeAhead::DecodeAhead(const Acquisition::Index& index, unsigned workers, std::size_t depth)
    : index_(index), ring_(std::max<std::size_t>(depth, 1)) {
    workers_.reserve(workers);
    try {
        for (unsigned i = 0; i < workers; ++i) {
            workers_.emplace_back([this] { Work(); });
        }
    } catch (const std::system_error&) {
        // The system may refuse threads: go on with those that started, or decode on the caller's
        // thread.
    }
}

DecodeAhead::~DecodeAhead() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, so that a worker about to sleep cannot miss it. Queued slots are
        // dropped, but a decode under way finishes before its thread can be joined.
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

bool DecodeAhead::Take(std::span<const std::uint32_t> order, std::size_t next, SpectrumArrays& out,
                       MzRange& range) {
    std::unique_lock lock(mutex_);
    // The order is recognised by address and length, not by content, so the caller must keep the
    // array alive and unchanged while it is followed.
    if (count_ == 0 || order.data() != order_.data() || order.size() != order_.size() ||
        next != nextToTake_) {
        return false;
    }
    Slot& slot = SlotAt(0);
    if (slot.state != SlotState::Done) {
        // Workers are behind: wait for one spectrum per worker, so the caller is not woken for
        // every one.
        WaitLocked(lock, Awaited::FirstSpectra);
    }
    // The slot leaves the ring even when its decode failed, so the walk can go on after it. Its
    // reference stays usable, since nothing refills the slot before FillLocked below.
    head_ = (head_ + 1) % ring_.size();
    --count_;
    ++nextToTake_;
    const std::exception_ptr failure = std::exchange(slot.failure, nullptr);
    if (failure == nullptr) {
        // The swap leaves the caller's old buffers in the slot for a later decode to reuse. After
        // a failure `out` and `range` stay as they were.
        std::swap(out, slot.arrays);
        range = slot.range;
    }
    // Refilled half a ring at a time with one wake-up: a wake-up costs the caller a system call,
    // and workers that outpace it would sleep after each spectrum. Each woken worker wakes the
    // next.
    const bool wake = count_ <= ring_.size() / 2 && FillLocked() && idleWorkers_ > 0;
    lock.unlock();
    if (wake) {
        queued_.notify_one();
    }
    if (failure != nullptr) {
        std::rethrow_exception(failure);
    }
    return true;
}

void DecodeAhead::Follow(std::span<const std::uint32_t> order, std::size_t next) {
    std::unique_lock lock(mutex_);
    // When the walk is the one already followed, the spectra ahead are kept and the ring is only
    // topped up.
    if (order.data() != order_.data() || order.size() != order_.size() || next != nextToTake_) {
        ForgetLocked(lock);
        order_ = order;
        nextToQueue_ = next;
        nextToTake_ = next;
    }
    const bool wake = FillLocked() && idleWorkers_ > 0;
    lock.unlock();
    if (wake) {
        queued_.notify_all();
    }
}

void DecodeAhead::Forget() {
    std::unique_lock lock(mutex_);
    ForgetLocked(lock);
}

void DecodeAhead::ForgetLocked(std::unique_lock<std::mutex>& lock) {
    // A running worker holds a pointer to its slot, so the ring may not be emptied under it. The
    // wait releases the mutex; slots that workers start meanwhile are waited for too.
    WaitLocked(lock, Awaited::NoDecodeRunning);
    for (std::size_t i = 0; i < count_; ++i) {
        SlotAt(i).failure = nullptr;
    }
    count_ = 0;
    order_ = {};
    nextToQueue_ = 0;
    nextToTake_ = 0;
}

void DecodeAhead::WaitLocked(std::unique_lock<std::mutex>& lock, Awaited awaited) {
    // Published so that workers can test the same condition and notify only when it holds. There
    // is one such field, hence one waiting caller at a time.
    awaited_ = awaited;
    finished_.wait(lock, [&] { return AwaitedLocked(); });
    awaited_ = Awaited::Nothing;
}

bool DecodeAhead::AwaitedLocked() {
    switch (awaited_) {
        case Awaited::Nothing:
            return false;
        case Awaited::FirstSpectra:
            // Near the end of the order fewer slots than workers may be left: with 4 workers and 2
            // slots, 2 are enough.
            for (std::size_t i = 0; i < std::min(count_, workers_.size()); ++i) {
                if (SlotAt(i).state != SlotState::Done) {
                    return false;
                }
            }
            return true;
        case Awaited::NoDecodeRunning:
            for (std::size_t i = 0; i < count_; ++i) {
                if (SlotAt(i).state == SlotState::Running) {
                    return false;
                }
            }
            return true;
    }
    return false;
}

bool DecodeAhead::AnyQueuedLocked() {
    for (std::size_t i = 0; i < count_; ++i) {
        if (SlotAt(i).state == SlotState::Queued) {
            return true;
        }
    }
    return false;
}

// Keeps nextToQueue_ equal to nextToTake_ plus count_, so the slots from head_ on match
// consecutive entries of the order.
bool DecodeAhead::FillLocked() {
    const std::size_t before = count_;
    while (count_ < ring_.size() && nextToQueue_ < order_.size()) {
        Slot& slot = SlotAt(count_);
        slot.position = order_[nextToQueue_];
        slot.state = SlotState::Queued;
        ++count_;
        ++nextToQueue_;
    }
    return count_ != before;
}

void DecodeAhead::Work() {
    // One decoder per worker, so its buffers are used without the lock.
    ElementDecoder decoder;
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot* slot = nullptr;
        ++idleWorkers_;
        queued_.wait(lock, [&] {
            for (std::size_t i = 0; i < count_ && slot == nullptr; ++i) {
                if (SlotAt(i).state == SlotState::Queued) {
                    // The search goes from the oldest slot on, so the spectrum the caller needs
                    // soonest is started first. The lock is held from here until the slot is
                    // marked Running, so no two workers get the same one.
                    slot = &SlotAt(i);
                }
            }
            return stopping_ || slot != nullptr;
        });
        --idleWorkers_;
        if (stopping_) {
            return;
        }
        slot->state = SlotState::Running;
        if (idleWorkers_ > 0 && AnyQueuedLocked()) {
            queued_.notify_one();
        }
        const std::uint32_t position = slot->position;
        lock.unlock();
        std::exception_ptr failure;
        try {
            DecodeSpectrum(index_, position, decoder, slot->arrays, slot->range);
        } catch (...) {
            // Kept for Take, which rethrows it on the caller's thread; escaping from here it would
            // end the program.
            failure = std::current_exception();
        }
        lock.lock();
        slot->failure = failure;
        slot->state = SlotState::Done;
        if (AwaitedLocked()) {
            finished_.notify_all();
        }
    }
}

}  // namespace hostkit
