#pragma once

#include "assistant/Providers/SseEvent.h"

#include <QByteArrayView>

#include <functional>
#include <stop_token>

namespace Tarvelin::Assistant::Providers {

// Reads a server-sent-events body, already received whole, into events.
class SseReader {
public:
    // Receives one event; returns false to stop reading.
    using EventHandler = std::function<bool(const SseEvent&)>;

    // Calls the handler once per dispatched event, in order, each before the next line is read.
    // Lines end at LF, CR or CR LF; a leading byte-order mark is honoured. Malformed lines are
    // ignored, never a failure; a last event without its blank line is still delivered, unless the
    // body was `cut` by a lost connection: then it may be part of one, and is dropped. Throws
    // OperationCancelledError when the token is signalled between lines.
    static void ReadAsync(QByteArrayView body, std::stop_token stop, const EventHandler& handler, bool cut = false);
};

}  // namespace Tarvelin::Assistant::Providers
