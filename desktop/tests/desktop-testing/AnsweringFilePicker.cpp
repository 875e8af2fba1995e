/*
 * Plays the user at file requests: the constructor installs a picker that records what is asked
 * and hands out the queued answers in order, without opening a dialog.
 */
#include "AnsweringFilePicker.h"

#include "desktop-shell/Views/PlatformFilePicker.h"

namespace Tarvelin::Desktop::Testing {

class AnsweringFilePicker::Picker : public IFilePicker {
public:
    explicit Picker(AnsweringFilePicker& owner) : owner_(owner) {}

    QCoro::Task<std::optional<QString>> ChooseAsync(FileRequest request, QWindow* owner) override {
        owner_.asked.push_back({std::move(request), owner});
        std::optional<QString> answer;
        if (!owner_.answers.empty()) {
            answer = owner_.answers.front();
            owner_.answers.pop_front();
        }
        co_return answer;
    }

private:
    AnsweringFilePicker& owner_;
};

AnsweringFilePicker::AnsweringFilePicker() : picker_(std::make_shared<Picker>(*this)) { FilePicker::Install(picker_); }

// Installs a new platform picker, not whichever one was current before the constructor ran.
AnsweringFilePicker::~AnsweringFilePicker() { FilePicker::Install(std::make_shared<PlatformFilePicker>()); }

}  // namespace Tarvelin::Desktop::Testing
