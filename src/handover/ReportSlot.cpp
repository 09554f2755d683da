/*
 * Keeps the offered slots for the whole process and gives out the first free one. Before
 * OfferReportSlots runs there are none: ClaimReportSlot returns null and FileOfferEnd -1.
 */
#include "handover/ReportSlot.h"

namespace msexport {

namespace {

ReportSlot* offered = nullptr;
std::size_t offeredCount = 0;
std::int64_t offerEnd = -1;

}  // namespace

void OfferReportSlots(ReportSlot* slots, std::size_t count, std::int64_t fileOfferEnd) {
    offered = slots;
    offeredCount = count;
    offerEnd = fileOfferEnd;
}

std::int64_t FileOfferEnd() {
    return offerEnd;
}

ReportSlot* ClaimReportSlot() {
    for (std::size_t i = 0; i < offeredCount; ++i) {
        if (offered[i].open == 0) {
            offered[i].open = 1;
            return &offered[i];
        }
    }
    return nullptr;
}

}  // namespace msexport
