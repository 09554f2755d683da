#pragma once

namespace msexport {

// Lines finished in a file still being written. A library may end the process from inside any
// call, so before every call each holder of such lines hands them over (HandOverAll): to the
// supervisor's shared buffer, or to the system where there is no supervisor. The library binding
// calls HandOverAll; the report writer is a holder. Neither knows the other.
class FinishedLines {
  public:
    FinishedLines(const FinishedLines&) = delete;
    FinishedLines& operator=(const FinishedLines&) = delete;

    // Every registered holder's HandOver, in turn. A failure is an error naming the file.
    static void HandOverAll() {
        for (FinishedLines* holder = holders_; holder != nullptr; holder = holder->next_) {
            holder->HandOver();
        }
    }

  protected:
    FinishedLines() = default;
    ~FinishedLines() { StopHandingOver(); }

    void StartHandingOver();
    // Leaves the list; calling it again does nothing.
    void StopHandingOver();

    // Puts the lines finished so far where a process ending in the next call cannot lose them.
    virtual void HandOver() = 0;

  private:
    FinishedLines* next_ = nullptr;

    // The holders at this moment; the run is single-threaded and has at most two.
    static inline FinishedLines* holders_ = nullptr;
};

}  // namespace msexport
