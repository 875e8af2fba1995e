#pragma once

#include "tds/Socket.h"

#include <chrono>
#include <stop_token>

namespace Tarvelin::Tds {

// How long the end of an interrupted operation (the answer to a cut bulk load, a rollback) may
// wait on the server before the connection is reset instead. A stop already requested, the
// reason it ends, leaves the server a moment and is not looked at again, so that a Stop still
// ends a server's work cleanly when it answers at once; otherwise the wait has `limit`, and a
// stop during it ends it.
struct WindDown {
    Clock::time_point Deadline;
    std::stop_token Stop;

    static constexpr auto AfterStop = std::chrono::milliseconds(300);

    static WindDown After(const std::stop_token& stop, Clock::duration limit) {
        if (stop.stop_requested()) return {Clock::now() + AfterStop, {}};
        return {Clock::now() + limit, stop};
    }
};

}  // namespace Tarvelin::Tds
