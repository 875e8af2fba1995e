#pragma once

#include "desktop-shell/FilePicker.h"

#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace Tarvelin::Desktop::Testing {

// Answers the windows' file requests in the user's place while it lives: each request is
// recorded with its owner and takes the next queued answer (none, as a cancel, once the queue is
// empty). The platform's picker is back when it goes.
class AnsweringFilePicker {
public:
    AnsweringFilePicker();
    ~AnsweringFilePicker();
    AnsweringFilePicker(const AnsweringFilePicker&) = delete;
    AnsweringFilePicker& operator=(const AnsweringFilePicker&) = delete;

    struct Asked {
        FileRequest request;
        QWindow* owner = nullptr;
    };

    std::deque<std::optional<QString>> answers;
    std::vector<Asked> asked;

private:
    class Picker;
    std::shared_ptr<Picker> picker_;
};

}  // namespace Tarvelin::Desktop::Testing
