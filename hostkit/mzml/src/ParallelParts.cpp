/*
 * Spreads the numbered parts of one job over threads, while the calling thread takes part 0 and
 * any part that got no thread. Failures are parked per part and looked at only after all joins, so
 * which thread fails first in time does not matter.
 */
#include "ParallelParts.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace hostkit {

void RunInParts(std::size_t parts, ElementDecoder& callerDecoder,
                const std::function<void(std::size_t part, ElementDecoder& decoder)>& work) {
    if (parts <= 1) {
        work(0, callerDecoder);
        return;
    }
    std::vector<std::exception_ptr> failures(parts);
    const auto part = [&](std::size_t p, ElementDecoder& decoder) {
        try {
            work(p, decoder);
        } catch (...) {
            // An exception leaving a thread's function would end the process. Each part writes its
            // own slot, so no lock is needed.
            failures[p] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    std::size_t started = 1;
    try {
        for (; started < parts; ++started) {
            threads.emplace_back([&, p = started] {
                ElementDecoder decoder;
                part(p, decoder);
            });
        }
    } catch (const std::system_error&) {
        // The system may refuse a thread: its part runs here.
    }
    part(0, callerDecoder);
    // With 4 parts and a refusal at p = 2, started stays 2 and parts 2 and 3 run here.
    for (std::size_t p = started; p < parts; ++p) {
        part(p, callerDecoder);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure != nullptr) {
            std::rethrow_exception(failure);
        }
    }
}

}  // namespace hostkit
