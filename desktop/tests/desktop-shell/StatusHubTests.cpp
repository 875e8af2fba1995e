/*
 * Checks the rules of the hub that gathers a window's busy notes and its latest message. Each test
 * makes its own QObject as the window and gets the hub through StatusHub::Of, so nothing carries
 * over from one test to the next. Notes are plain objects handed over by pointer: Start and Stop
 * decide what Doing reports, while Say sets a message that belongs to the note that said it.
 * Destroying a note has to work like withdrawing it, and two tests count Changed signals to pin
 * down what is announced.
 */
#include "desktop-shell/StatusHub.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <memory>

namespace Tarvelin::Desktop {
namespace {

// A busy note as the hub sees it: an object with a text.
std::unique_ptr<QObject> Note(const QString& text) {
    auto note = std::make_unique<QObject>();
    // QObject declares no property called text, so this stores a dynamic one under that name.
    note->setProperty("text", text);
    return note;
}

TEST(StatusHub, OneHubPerWindowThatGoesWithIt) {
    auto window = std::make_unique<QObject>();
    StatusHub* hub = StatusHub::Of(window.get());
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(StatusHub::Of(window.get()), hub);
    QObject other;
    EXPECT_NE(StatusHub::Of(&other), hub);
    // No window means no hub, rather than one hub shared by callers without a window.
    EXPECT_EQ(StatusHub::Of(nullptr), nullptr);
    // QPointer turns null when its object is destroyed, so it can still be asked after the window
    // is gone, when the raw hub pointer would dangle.
    QPointer<StatusHub> watched(hub);
    window.reset();
    EXPECT_TRUE(watched.isNull());
}

TEST(StatusHub, DoingIsTheNewestNoteWithATextAndFollowsNotesAsTheyStop) {
    QObject window;
    StatusHub* hub = StatusHub::Of(&window);
    auto reading = Note(QStringLiteral("Reading Shop"));
    auto blank = Note(QStringLiteral("  "));
    auto previewing = Note(QStringLiteral("Reading dbo.Person"));
    EXPECT_EQ(hub->Doing(), std::nullopt);

    hub->Start(reading.get());
    hub->Start(previewing.get());
    hub->Start(blank.get());
    // Notes keeps the order of starting and lists the blank note too; only Doing passes over it,
    // back to the newest note with a text.
    EXPECT_EQ(hub->Notes(), (std::vector<QObject*>{reading.get(), previewing.get(), blank.get()}));
    EXPECT_EQ(hub->Doing(), QStringLiteral("Reading dbo.Person"));

    // Starting a note again moves it to the end instead of counting it twice.
    hub->Start(reading.get());
    EXPECT_EQ(hub->Notes(), (std::vector<QObject*>{previewing.get(), blank.get(), reading.get()}));
    EXPECT_EQ(hub->Doing(), QStringLiteral("Reading Shop"));

    hub->Stop(reading.get());
    EXPECT_EQ(hub->Doing(), QStringLiteral("Reading dbo.Person"));
    hub->Stop(previewing.get());
    // A note in the list does not mean there is something to show: the blank one is still running,
    // yet Doing is empty.
    EXPECT_EQ(hub->Notes(), std::vector<QObject*>{blank.get()});
    EXPECT_EQ(hub->Doing(), std::nullopt);
}

TEST(StatusHub, ANoteDestroyedWhileShownDropsOutAndAnnouncesIt) {
    QObject window;
    StatusHub* hub = StatusHub::Of(&window);
    auto first = Note(QStringLiteral("First"));
    auto second = Note(QStringLiteral("Second"));
    hub->Start(first.get());
    hub->Start(second.get());
    int changes = 0;
    // Connected after both starts, so the count holds only what the destruction and the later Stop
    // announce.
    QObject::connect(hub, &StatusHub::Changed, [&] { ++changes; });
    // From here second.get() is null, so the Stop further down passes a null pointer and must stay
    // silent.
    second.reset();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(hub->Notes(), std::vector<QObject*>{first.get()});
    EXPECT_EQ(hub->Doing(), QStringLiteral("First"));
    // Stopping a note that is not there announces nothing.
    hub->Stop(second.get());
    EXPECT_EQ(changes, 1);
}

TEST(StatusHub, ABlankTextClearsTheMessageOnlyForTheNoteThatSetIt) {
    QObject window;
    StatusHub* hub = StatusHub::Of(&window);
    QObject older;
    QObject newer;
    int changes = 0;
    QObject::connect(hub, &StatusHub::Changed, [&] { ++changes; });

    hub->Say(&older, QStringLiteral("Read 12 tables."));
    hub->Say(&newer, QStringLiteral("Scrambled 3 tables."));
    EXPECT_EQ(hub->Message(), QStringLiteral("Scrambled 3 tables."));
    EXPECT_EQ(hub->MessageOwner(), &newer);

    hub->Say(&older, QString());
    EXPECT_EQ(hub->Message(), QStringLiteral("Scrambled 3 tables."));
    EXPECT_EQ(hub->MessageOwner(), &newer);
    // A single space clears just as an empty text does, this time because the speaker owns the
    // message.
    hub->Say(&newer, QStringLiteral(" "));
    EXPECT_EQ(hub->Message(), std::nullopt);
    EXPECT_EQ(hub->MessageOwner(), nullptr);
    // Four calls to Say, four signals in total, although the third call left both message and
    // owner as they were.
    EXPECT_EQ(changes, 4);
}

TEST(StatusHub, TheMessageGoesWithTheNoteThatSetIt) {
    QObject window;
    StatusHub* hub = StatusHub::Of(&window);
    auto owner = std::make_unique<QObject>();
    QObject other;
    hub->Say(owner.get(), QStringLiteral("Read 12 tables."));
    owner.reset();
    EXPECT_EQ(hub->Message(), std::nullopt);

    // A note that no longer owns the message takes nothing with it.
    owner = std::make_unique<QObject>();
    hub->Say(owner.get(), QStringLiteral("First."));
    // The message changes hands here, so destroying the first speaker afterwards must leave it
    // alone.
    hub->Say(&other, QStringLiteral("Second."));
    owner.reset();
    EXPECT_EQ(hub->Message(), QStringLiteral("Second."));
}

TEST(StatusHub, HasBarOnlyEverTurnsOn) {
    QObject window;
    StatusHub* hub = StatusHub::Of(&window);
    EXPECT_FALSE(hub->HasBar());
    hub->SetHasBar();
    // The second call shows that this is not a toggle.
    hub->SetHasBar();
    EXPECT_TRUE(hub->HasBar());
}

}  // namespace
}  // namespace Tarvelin::Desktop
