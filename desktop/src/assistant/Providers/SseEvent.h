#pragma once

#include <QString>

#include <optional>

namespace Tarvelin::Assistant::Providers {

// One server-sent event: the name of its last "event:" line, if any, and its data lines joined
// with "\n".
struct SseEvent {
    std::optional<QString> Name;
    QString Data;

    QString ToString() const;
    friend bool operator==(const SseEvent&, const SseEvent&) = default;
};

}  // namespace Tarvelin::Assistant::Providers
