/*
 * Links holders into and out of the list that HandOverAll walks, the latest to register first.
 */
#include "handover/FinishedLines.h"

namespace msexport {

// The holder must not be listed already, or the list would loop.
void FinishedLines::StartHandingOver() {
    next_ = holders_;
    holders_ = this;
}

void FinishedLines::StopHandingOver() {
    for (FinishedLines** link = &holders_; *link != nullptr; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            next_ = nullptr;
            return;
        }
    }
}

}  // namespace msexport
