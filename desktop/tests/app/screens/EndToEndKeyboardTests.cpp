// The main window by keyboard alone, as the whole application on a real display: Tab reaches
// every group in order, the list of saved scrambles picks with its keys as with the mouse, the
// menus show their keys, and what has the focus wears a ring that shows in Light and Dark.
#include "EndToEndSupport.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "common/QtPrinters.h"
#include "core/TarvelinPaths.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/Views/Windows.h"

#include <QImage>
#include <QQmlProperty>

namespace Tarvelin::Obscuron::Desktop::Testing {
namespace {

// Drives the running main window with key presses and clicks, and compares what its QML items show
// with what the view model holds. Tests that need saved scrambles put them in place before
// Start(), then find items by object name through the harness. Reads, menus and windows settle in
// their own time, so a step that depends on one waits for it, with ASSERT where going on would be
// pointless and EXPECT where later checks still tell something. Theme and open menus outlast a
// single check, so the tests put them back before moving on.
class Keyboard : public EndToEndFixture {
protected:
    // Shop, Crm and Archive on the list, in that order, with the password known.
    void ListThree() {
        QDir().mkpath(Core::TarvelinPaths::AppDataFolder());
        Services::ScrambleStore store(AppFile(QStringLiteral("obscuron-desktop.json")));
        // Saved in the reverse of the order wanted on the list, which counts on a later save
        // standing above an earlier one.
        for (const char* name : {"Archive", "Crm", "Shop"}) store.Save(Services::SavedScramble(Target(QString::fromLatin1(name))));
        // Set before any read starts, as a read without a known password opens the password
        // window, which would take the keys meant for the main window.
        Sql::SqlPasswords::Shared().Set(Server(), User, Password, false);
    }

    QQuickItem* List() const { return Harness::Find(main_, QStringLiteral("ScrambleList")); }

    // The database of the scramble on show, or empty.
    QString OnShow() const { return Model().Current() ? Model().Current()->property("title").toString() : QString(); }

    // The database of the list's row.
    QString RowName(int row) const {
        QQuickItem* item = nullptr;
        // A list view gives null for a row it has not built, which ends as an empty name. The
        // built row is a holder whose "item" property is the object that carries the name, hence
        // the second step.
        QMetaObject::invokeMethod(List(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        return item ? QQmlProperty::read(item, QStringLiteral("item")).value<QObject*>()->property("name").toString()
                    : QString();
    }

    // The group the focused item belongs to: itself or its nearest ancestor among the names.
    static QString GroupOf(QQuickItem* item, const QStringList& groups) {
        // The walk goes upwards from the item, so with nested groups the innermost wins.
        for (QQuickItem* at = item; at; at = at->parentItem()) {
            if (groups.contains(at->objectName())) return at->objectName();
        }
        // A stop outside the groups gives its class name in brackets, so it shows up in the walk
        // as an entry of its own and breaks the expected order instead of vanishing. Null gives an
        // empty string.
        return item ? QStringLiteral("(") + QString::fromLatin1(item->metaObject()->className()) + u')' : QString();
    }
};

TEST_F(Keyboard, TheScrambleOnShowFollowsTheListsCurrentRowByArrowsHomeEndPagesAndTheMouse) {
    ListThree();
    Start();
    QQuickItem* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(Harness::WaitFor([&] { return list->property("count").toInt() == 3; }));
    // The bound turns a focus that never gets to the list into a failed assertion below rather
    // than an endless loop.
    for (int tabs = 0; tabs < 20 && !list->hasActiveFocus(); ++tabs) Harness::PressKey(main_, Qt::Key_Tab);
    ASSERT_TRUE(list->hasActiveFocus()) << "Tab reaches the list of saved scrambles";

    struct Step {
        Qt::Key key;
        int row;
    };
    // Each row is where the key must leave the list, starting with no current row. With three
    // rows, Down goes to 0 and then 1, End to 2, and a further Down stays at 2; Up gives 1, Home
    // 0, and a further Up stays at 0. All three rows fit in one page, so PageDown goes straight to
    // 2 and PageUp back to 0.
    const std::vector<Step> steps = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_End, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0}, {Qt::Key_PageDown, 2}, {Qt::Key_PageUp, 0}};
    for (const Step& step : steps) {
        Harness::PressKey(main_, step.key);
        // The list's row, the model's index and the scramble on show are compared with no wait in
        // between, so all three must have followed by the time the key press returns.
        EXPECT_EQ(list->property("currentIndex").toInt(), step.row) << "key " << step.key;
        EXPECT_EQ(Model().selectedIndex(), step.row) << "key " << step.key;
        EXPECT_EQ(OnShow(), RowName(step.row)) << "key " << step.key;
    }
    ASSERT_TRUE(Harness::WaitFor([&] { return Model().Current() && !Model().Current()->isBusy(); }, Harness::WorkPatience));

    QQuickItem* third = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, third), Q_ARG(int, 2));
    ASSERT_NE(third, nullptr);
    Harness::Click(third);
    EXPECT_EQ(OnShow(), RowName(2));
    // Up from row 2 gives 1 only if the click moved the list's own current row too. Had it changed
    // just the scramble on show, the list would still stand at 0 and Up would stay there.
    Harness::PressKey(main_, Qt::Key_Up);
    EXPECT_EQ(OnShow(), RowName(1)) << "the keys go on from the row the mouse picked";
    // The reads of the scrambles passed over end before the application does.
    EXPECT_TRUE(Harness::WaitFor([&] {
        const auto all = Model().findChildren<ViewModels::ScrambleViewModel*>();
        return std::none_of(all.begin(), all.end(), [](auto* s) { return s->isBusy(); });
    },
                                 Harness::WorkPatience));
}

TEST_F(Keyboard, TabAloneWalksTheMainWindowInASensibleOrderAndTheFocusWearsARingInLightAndDark) {
    ListShop();
    Start();
    ASSERT_TRUE(SelectAndReadShop());
    // CurrentScramble is a whole pane, so its many stops count as one group. AssistantDock is
    // named here but not in the expected order: a stop inside the dock, which this test does not
    // open, would appear under that name and fail the comparison.
    const QStringList groups = {QStringLiteral("AccountMenu"), QStringLiteral("NewScrambleButton"),
                                QStringLiteral("ScrambleList"), QStringLiteral("CurrentScramble"),
                                QStringLiteral("AssistantDock"), QStringLiteral("AssistantToggle")};
    QStringList walk;
    QQuickItem* first = nullptr;
    // The first stop reached marks the start, and coming back to it ends the walk. The limit of
    // 200 ends a walk that never comes back.
    for (int tabs = 0; tabs < 200; ++tabs) {
        Harness::PressKey(main_, Qt::Key_Tab);
        QQuickItem* focused = main_->activeFocusItem();
        ASSERT_NE(focused, nullptr) << "after " << tabs + 1 << " tabs nothing has the focus";
        if (focused == first) break;
        if (!first) first = focused;
        const QString group = GroupOf(focused, groups);
        // Only neighbouring repeats are merged. A group left and entered again is listed twice, so
        // focus that jumps back and forth fails the order check.
        if (walk.isEmpty() || walk.last() != group) walk << group;
        // Every stop wears the ring: round the control, or round the list whose row has the focus.
        const bool round = Harness::WaitFor([&] {
            // The ring is looked up afresh at each try, since it may move to its new place after
            // the focus does. It counts when its parent is the focused item or one that holds it.
            QQuickItem* ring = Harness::FindShownNamed(main_, QStringLiteral("FocusRing"));
            for (QQuickItem* at = focused; ring && at; at = at->parentItem()) {
                if (ring->parentItem() == at) return true;
            }
            return false;
        });
        EXPECT_TRUE(round) << group.toStdString() << " (" << focused->metaObject()->className() << ") has no ring";
    }
    // The walk is a cycle: start it at the header's account button.
    const qsizetype start = walk.indexOf(QStringLiteral("AccountMenu"));
    ASSERT_GE(start, 0) << walk.join(QStringLiteral(" > ")).toStdString();
    // Turns the walk so that AccountMenu comes first. If it began at NewScrambleButton,
    // AccountMenu is at index 4: mid(4) gives it alone, and mid(0, 4) adds the four groups before
    // it in their order.
    const QStringList cycle = walk.mid(start) + walk.mid(0, start);
    const QStringList expected = {QStringLiteral("AccountMenu"), QStringLiteral("NewScrambleButton"),
                                  QStringLiteral("ScrambleList"), QStringLiteral("CurrentScramble"),
                                  QStringLiteral("AssistantToggle")};
    EXPECT_EQ(cycle, expected) << cycle.join(QStringLiteral(" > ")).toStdString();

    // The ring round the list, in the theme's focus colour, well apart from the window behind it.
    QQuickItem* list = List();
    // The walk stopped where it began, which need not be the list, so Tab goes on until the list
    // has the focus again.
    for (int tabs = 0; tabs < 40 && !list->hasActiveFocus(); ++tabs) Harness::PressKey(main_, Qt::Key_Tab);
    ASSERT_TRUE(list->hasActiveFocus());
    ASSERT_TRUE(Harness::WaitFor([&] { return Harness::FindShownNamed(main_, QStringLiteral("FocusRing")) != nullptr; }));
    EXPECT_EQ(Harness::FindShownNamed(main_, QStringLiteral("FocusRing"))->parentItem(), list);
    for (bool dark : {false, true}) {
        Harness::SetDark(dark);
        const QImage picture = Harness::Grab(main_);
        const qreal ratio = picture.devicePixelRatio();
        // Half a pixel in from the left edge and halfway down, which is on the ring's side and
        // away from its corners. The picture is in device pixels, so the point is scaled: at a
        // ratio of 1.5, x 10.5 becomes 15.75 and reads pixel 15.
        const QPointF edge = list->mapToScene(QPointF(0.5, list->height() / 2));
        const QColor ring = picture.pixelColor(QPoint(int(edge.x() * ratio), int(edge.y() * ratio)));
        const QColor wanted = dark ? QColor(0x99, 0xCC, 0xFF) : QColor(0x00, 0x50, 0xC8);
        // The differences of the three channels are added up, leaving a little room for blending.
        // In Light, a ring of (4, 84, 204) against (0, 80, 200) is off by 4 + 4 + 4 = 12 and just
        // passes.
        EXPECT_LE(std::abs(ring.red() - wanted.red()) + std::abs(ring.green() - wanted.green()) +
                      std::abs(ring.blue() - wanted.blue()),
                  12)
            << (dark ? "dark: " : "light: ") << ring.name().toStdString();
    }
    Harness::SaveScreenshots(main_, QStringLiteral("app-main-list-focused"));
    // The loop ends in Dark, so Light is set again for what runs next.
    Harness::SetDark(false);
}

TEST_F(Keyboard, TheMenusShowTheirShortcutKeys) {
    Start();
    struct Entry {
        const char* menu;
        const char* text;
        const char* keys;
    };
    // Empty keys mean that the entry must show no shortcut at all. The texts are compared exactly,
    // dots included.
    const std::vector<Entry> entries = {
        {"FileMenu", "New scramble...", "Ctrl+N"},
        {"FileMenu", "Open project...", "Ctrl+O"},
        {"FileMenu", "Save as project...", "Ctrl+Shift+S"},
        {"FileMenu", "Settings...", ""},
        {"FileMenu", "Exit", ""},
        {"ScrambleMenu", "Read again", "F5"},
        {"ScrambleMenu", "Preview rows", "Ctrl+P"},
        {"ScrambleMenu", "Scramble...", ""},
        {"ScrambleMenu", "Change database...", "Ctrl+E"},
        {"ViewMenu", "AI Assistant", "Ctrl+Shift+A"},
        {"HelpMenu", "About Tarvelin SQL Obscuron", ""},
    };
    for (const Entry& entry : entries) {
        QObject* menu = main_->findChild<QObject*>(QString::fromLatin1(entry.menu));
        ASSERT_NE(menu, nullptr) << entry.menu;
        // An item counts as visible only while everything that holds it is, so the shortcut label
        // can be judged only with its menu open.
        QMetaObject::invokeMethod(menu, "open");
        QQuickItem* found = nullptr;
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count && !found; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            // Separators have no text property and read as empty, so they are passed over.
            if (item && item->property("text").toString() == QString::fromLatin1(entry.text)) found = item;
        }
        ASSERT_NE(found, nullptr) << entry.text;
        QQuickItem* gesture = found->findChild<QQuickItem*>(QStringLiteral("Gesture"));
        ASSERT_NE(gesture, nullptr) << entry.text;
        if (QString::fromLatin1(entry.keys).isEmpty()) {
            EXPECT_FALSE(gesture->isVisible()) << entry.text;
        } else {
            EXPECT_TRUE(Harness::WaitFor([&] { return gesture->isVisible(); })) << entry.text;
            EXPECT_EQ(gesture->property("text").toString(), QString::fromLatin1(entry.keys)) << entry.text;
        }
        QMetaObject::invokeMethod(menu, "close");
    }
    QObject* file = main_->findChild<QObject*>(QStringLiteral("FileMenu"));
    QMetaObject::invokeMethod(file, "open");
    // "opened" turns true only once the opening transition is over, so the picture does not catch
    // a half-drawn menu.
    ASSERT_TRUE(Harness::WaitUntil([&] { return file->property("opened").toBool(); }, "the File menu to open"));
    Harness::ExpectTwoPictures(Harness::SaveScreenshots(main_, QStringLiteral("app-main-file-menu")));
    QMetaObject::invokeMethod(file, "close");
}

// The menu bar by keyboard alone: F10 opens File at its first entry, Alt with each menu's
// underlined letter opens that menu, Left and Right move along the bar, Down reaches every entry
// that is on, and Enter runs the one it stands on, entries without keys of their own included.
TEST_F(Keyboard, F10AndAltWithTheUnderlinedLetterOpenTheMenusAndTheArrowsAndEnterReachEveryEntry) {
    ListShop();
    Start();
    ASSERT_TRUE(SelectAndReadShop());
    ViewModels::ScrambleViewModel* current = Model().Current();
    for (auto* table : current->Tables()) {
        if (table->Name() == QStringLiteral("dbo.Person")) {
            // A ticked table lets the scramble command run, so the wait below can end and the
            // entries tied to that command are on when the menus are walked.
            table->SetIsChecked(true);
            current->SetSelectedTable(table);
        }
    }
    ASSERT_TRUE(Harness::WaitFor([&] { return !current->planPending() && current->scrambleCommand()->canExecute(); }));

    struct Bar {
        Qt::Key letter;
        const char* name;
    };
    const std::vector<Bar> bar = {{Qt::Key_F, "FileMenu"}, {Qt::Key_S, "ScrambleMenu"}, {Qt::Key_V, "ViewMenu"}, {Qt::Key_H, "HelpMenu"}};
    const auto menu = [&](const char* name) { return main_->findChild<QObject*>(QString::fromLatin1(name)); };
    const auto entry = [](QObject* m, int index) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(m, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    };
    // The text of the open menu's current entry, and which menu is open.
    const auto currentText = [&](QObject* m) {
        // With no current entry the index is -1, which finds no item and gives an empty text.
        QQuickItem* item = entry(m, m->property("currentIndex").toInt());
        return item ? item->property("text").toString() : QString();
    };
    const auto openOne = [&]() -> QString {
        QString open;
        // Joins the names of all open menus. Two open at once give "FileMenuScrambleMenu", which
        // equals no single name, so waitOpen also proves that the menu before has closed.
        for (const Bar& b : bar) {
            if (menu(b.name)->property("opened").toBool()) open += QString::fromLatin1(b.name);
        }
        return open;
    };
    const auto waitOpen = [&](const char* name) {
        return Harness::WaitFor([&] { return openOne() == QString::fromLatin1(name); });
    };
    const auto closeAll = [&] {
        Harness::PressKey(main_, Qt::Key_Escape);
        return Harness::WaitFor([&] { return openOne().isEmpty(); });
    };

    // The pointer away from where the menus open, whose entries it would make current.
    QTest::mouseMove(main_, QPoint(main_->width() - 2, main_->height() / 2));
    Harness::Chord(main_, Qt::Key_F10, Qt::NoModifier);
    ASSERT_TRUE(waitOpen("FileMenu")) << openOne().toStdString();
    EXPECT_EQ(currentText(menu("FileMenu")), QStringLiteral("New scramble..."));
    // Right from HelpMenu must come round to FileMenu, and Left from there back to HelpMenu, so
    // both ends of the bar are crossed.
    for (const char* next : {"ScrambleMenu", "ViewMenu", "HelpMenu", "FileMenu"}) {
        Harness::PressKey(main_, Qt::Key_Right);
        EXPECT_TRUE(waitOpen(next)) << "Right: " << next << ", open: " << openOne().toStdString();
    }
    Harness::PressKey(main_, Qt::Key_Left);
    EXPECT_TRUE(waitOpen("HelpMenu")) << "Left: " << openOne().toStdString();
    ASSERT_TRUE(closeAll());
    Harness::Chord(main_, Qt::Key_F10, Qt::NoModifier);
    ASSERT_TRUE(waitOpen("FileMenu"));
    Harness::Chord(main_, Qt::Key_F10, Qt::NoModifier);
    EXPECT_TRUE(Harness::WaitFor([&] { return openOne().isEmpty(); })) << "F10 again closes it";

    // Down walks every entry that is on, in order, in each menu opened by its letter.
    for (const Bar& b : bar) {
        QObject* m = menu(b.name);
        Harness::Chord(main_, b.letter, Qt::AltModifier);
        ASSERT_TRUE(waitOpen(b.name)) << b.name << ", open: " << openOne().toStdString();
        QStringList on;
        const int count = m->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* item = entry(m, i);
            // Separators are not menu items and entries that are off cannot be reached, so neither
            // is expected. The list is taken from the menu itself and follows whatever is on at
            // the time.
            if (item && item->inherits("QQuickMenuItem") && item->isEnabled()) on << item->property("text").toString();
        }
        QStringList reached;
        // One press for each item, separators included, is at least enough to reach every entry.
        // Presses left over must stay on the last one, whose repeated text is not added; going
        // round to the top would add the first entry again and fail the comparison.
        for (int i = 0; i < count; ++i) {
            Harness::PressKey(main_, Qt::Key_Down);
            const QString text = currentText(m);
            if (!text.isEmpty() && (reached.isEmpty() || reached.last() != text)) reached << text;
        }
        EXPECT_EQ(reached, on) << b.name;
        ASSERT_TRUE(closeAll()) << b.name;
    }

    // Enter runs the entry the arrows stand on.
    const auto runFromScramble = [&](const QString& wanted) {
        Harness::Chord(main_, Qt::Key_S, Qt::AltModifier);
        ASSERT_TRUE(waitOpen("ScrambleMenu"));
        QObject* m = menu("ScrambleMenu");
        // Stops at the wanted entry without pressing further. If it is not there, the presses run
        // out and the assertion below names the entry reached instead.
        for (int i = 0; i < m->property("count").toInt() && currentText(m) != wanted; ++i) Harness::PressKey(main_, Qt::Key_Down);
        ASSERT_EQ(currentText(m), wanted);
        Harness::PressKey(main_, Qt::Key_Return);
        // An ASSERT leaves only this lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
        // the test as well. Waiting for the menu to close lets the next run open it afresh.
        ASSERT_TRUE(Harness::WaitFor([&] { return openOne().isEmpty(); }));
    };
    // Without a password held beforehand, finding none afterwards would prove nothing about the
    // entry.
    ASSERT_TRUE(Sql::SqlPasswords::Shared().Get(Server(), User));
    ASSERT_NO_FATAL_FAILURE(runFromScramble(QStringLiteral("Forget saved password")));
    EXPECT_EQ(Sql::SqlPasswords::Shared().Get(Server(), User), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(runFromScramble(QStringLiteral("Remove from list")));
    QQuickWindow* question = Harness::WaitForWindow(QStringLiteral("ConfirmWindow"));
    ASSERT_NE(question, nullptr) << "Remove from list asks first";
    Harness::PressKey(question, Qt::Key_Escape);
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("ConfirmWindow")));
    // Escape answered the question with no, so the one saved scramble is still on the list.
    EXPECT_EQ(List()->property("count").toInt(), 1);
}

// A window raised while the user works in the popped-out assistant stands over that window, the
// last one shown, not over the main window behind it.
TEST_F(Keyboard, AWindowRaisedWhileTheAssistantIsPoppedOutIsOwnedByThePoppedOutWindow) {
    ListShop();
    Start();
    Harness::Click(Harness::Find(main_, QStringLiteral("AssistantToggle")));
    ASSERT_TRUE(Harness::WaitFor([&] { return Harness::FindShownNamed(main_, QStringLiteral("PopOutButton")) != nullptr; }));
    Harness::Click(Harness::FindShownNamed(main_, QStringLiteral("PopOutButton")));
    QQuickWindow* poppedOut = Harness::WaitForWindow(QStringLiteral("AssistantWindow"));
    ASSERT_NE(poppedOut, nullptr);
    EXPECT_EQ(Tarvelin::Desktop::Windows::Owner(), poppedOut);

    // Run through the model, so no click or key goes to the main window on the way and the
    // popped-out window stays the last one shown.
    Model().newScrambleCommand()->execute();
    QQuickWindow* picker = Harness::WaitForWindow(QStringLiteral("PickDatabaseWindow"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->transientParent(), poppedOut);
    const QRect over = poppedOut->geometry();
    // Halving whole pixels drops up to half a pixel on each side, and placing the window may round
    // once more, hence the tolerance of 2. Only the horizontal centre is compared.
    EXPECT_NEAR(picker->x() + picker->width() / 2, over.x() + over.width() / 2, 2) << "centred over it";
    Harness::PressKey(picker, Qt::Key_Escape);
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("PickDatabaseWindow")));

    poppedOut->close();
    // The owner is asked for only once the window is gone, since closing may take a moment to
    // finish.
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("AssistantWindow")));
    EXPECT_EQ(Tarvelin::Desktop::Windows::Owner(), main_) << "closed, the main window owns again";
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
