#pragma once

#include <cstddef>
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
    explicit ScratchArray(std::size_t size) : values_(Take()) { values_.assign(size, T{}); }
    ~ScratchArray() {
        try {
            Kept().push_back(std::move(values_));
        } catch (...) {  // NOLINT(bugprone-empty-catch): not kept, the storage is simply freed
        }
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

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
    static std::vector<T> Take() {
        std::vector<std::vector<T>>& kept = Kept();
        if (kept.empty()) {
            return {};
        }
        std::vector<T> values = std::move(kept.back());
        kept.pop_back();
        return values;
    }

    std::vector<T> values_;
};

}  // namespace hostkit::trelmo
