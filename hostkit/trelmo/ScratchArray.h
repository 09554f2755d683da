#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace hostkit::trelmo {

// An array of `size` values, zero at first, whose storage the thread keeps for the next one when
// it goes. A search takes and drops several arrays as long as the trace; taken fresh each time,
// their pages are handed back to the system and faulted in again, which cost a quarter of a search
// of 10^5 scans. A thread keeps as many arrays as it had at once, each as long as its longest.
template <class T>
class ScratchArray {
  public:
    explicit ScratchArray(std::size_t size) : values_(Take(size)) { values_.assign(size, T{}); }
    // An array its taker writes in full before reading: what the kept storage held is left in it.
    struct Overwritten {};
    ScratchArray(std::size_t size, Overwritten /*unused*/) : values_(Take(size)) {
        values_.resize(size);
    }
    // An array with no values yet, which grows as they are added, in the largest storage kept.
    struct Growing {};
    explicit ScratchArray(Growing /*unused*/) : values_(Take(SIZE_MAX)) { values_.clear(); }
    // These values, whose storage is kept the same way when the array goes.
    explicit ScratchArray(std::vector<T> values) : values_(std::move(values)) {}
    ScratchArray(ScratchArray&& other) noexcept : values_(std::move(other.values_)) {
        other.values_.clear();
    }
    ~ScratchArray() {
        if (values_.capacity() == 0) {
            return;  // moved from, or never had storage: nothing worth keeping
        }
        try {
            Kept().push_back(std::move(values_));
        } catch (...) {  // NOLINT(bugprone-empty-catch): not kept, the storage is simply freed
        }
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    ScratchArray& operator=(ScratchArray&&) = delete;

    void push_back(const T& value) { values_.push_back(value); }
    void pop_back() { values_.pop_back(); }
    T& back() { return values_.back(); }
    [[nodiscard]] bool empty() const { return values_.empty(); }
    T& operator[](std::size_t i) { return values_[i]; }
    const T& operator[](std::size_t i) const { return values_[i]; }
    [[nodiscard]] std::size_t size() const { return values_.size(); }
    T* data() { return values_.data(); }
    [[nodiscard]] std::span<T> span() { return values_; }
    [[nodiscard]] std::span<const T> span() const { return values_; }

  private:
    static std::vector<std::vector<T>>& Kept() {
        thread_local std::vector<std::vector<T>> kept;
        return kept;
    }
    // The smallest kept storage that holds `size` values, else the largest: a short array kept
    // from a search of a short trace is not grown while a long one stays unused.
    static std::vector<T> Take(std::size_t size) {
        std::vector<std::vector<T>>& kept = Kept();
        if (kept.empty()) {
            return {};
        }
        auto chosen = kept.begin();
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            const bool holds = it->capacity() >= size;
            const bool chosenHolds = chosen->capacity() >= size;
            if (holds ? !chosenHolds || it->capacity() < chosen->capacity()
                      : !chosenHolds && it->capacity() > chosen->capacity()) {
                chosen = it;
            }
        }
        std::vector<T> values = std::move(*chosen);
        kept.erase(chosen);
        return values;
    }

    std::vector<T> values_;
};

}  // namespace hostkit::trelmo
