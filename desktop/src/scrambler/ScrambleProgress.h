#pragma once

#include <QString>

#include <functional>

class QObject;

namespace Tarvelin::Obscuron {

// One line of progress, called on the worker that runs the scramble; the run goes on only when
// the call returns, so a callback that shows the line on the screen posts it (see PostedTo).
using ScrambleProgress = std::function<void(const QString&)>;

// A progress callback that queues each line to `show` on the receiver's thread and returns at
// once, without waiting for that thread. Lines arrive in order; once the receiver is destroyed
// the lines still queued, and any posted later, are dropped.
ScrambleProgress PostedTo(QObject* receiver, std::function<void(const QString&)> show);

}  // namespace Tarvelin::Obscuron
