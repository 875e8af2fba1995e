/*
 * Puts a yes/no question in a modal window and hands back that window's answer, looking up the
 * owner anew for each question.
 */
#include "desktop-shell/Views/DialogService.h"

#include "desktop-shell/Views/Windows.h"

#include <QQuickWindow>

namespace Tarvelin::Desktop {

DialogService::DialogService(OwnerFunction owner) : owner_(std::move(owner)) {}

QCoro::Task<bool> DialogService::ConfirmAsync(QString question, QString detail) {
    // An empty owner function counts as no owner, so the answer is no before a window is made.
    QWindow* owner = owner_ ? owner_() : nullptr;
    if (!owner) co_return false;
    QQuickWindow* window = Windows::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("ConfirmWindow"),
                                           {{QStringLiteral("questionText"), question},
                                            {QStringLiteral("detailText"), detail}});
    co_return co_await Windows::ShowModalAsync(window, owner);
}

}  // namespace Tarvelin::Desktop
