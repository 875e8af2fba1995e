// The main window by keyboard alone, as the whole application on a real display: Tab reaches
// every group in order, the list of saved scrambles picks with its keys as with the mouse, the
// menus show their keys, and what has the focus wears a ring that shows in Light and Dark.
#include "EndToEndSupport.h"

#include "core/TarvelinPaths.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/Views/Windows.h"

#include <QImage>
#include <QQmlProperty>

namespace Tarvelin::Obscuron::Desktop::Testing {
namespace {

class Keyboard : public EndToEndFixture {
protected:
    // Shop, Crm and Archive on the list, in that order, with the password known.
    void ListThree() {
        QDir().mkpath(Core::TarvelinPaths::AppDataFolder());
        Services::ScrambleStore store(AppFile(QStringLiteral("obscuron-desktop.json")));
        for (const char* name : {"Archive", "Crm", "Shop"}) store.Save(Services::SavedScramble(Target(QString::fromLatin1(name))));
        Sql::SqlPasswords::Shared().Set(Server(), User, Password, false);
    }

    QQuickItem* List() const { return Harness::Find(main_, QStringLiteral("ScrambleList")); }

    // The database of the scramble on show, or empty.
    QString OnShow() const { return Model().Current() ? Model().Current()->property("title").toString() : QString(); }

    // The database of the list's row.
    QString RowName(int row) const {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(List(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        return item ? QQmlProperty::read(item, QStringLiteral("item")).value<QObject*>()->property("name").toString()
                    : QString();
    }

    // The group the focused item belongs to: itself or its nearest ancestor among the names.
    static QString GroupOf(QQuickItem* item, const QStringList& groups) {
        for (QQuickItem* at = item; at; at = at->parentItem()) {
            if (groups.contains(at->objectName())) return at->objectName();
        }
        return item ? QStringLiteral("(") + QString::fromLatin1(item->metaObject()->className()) + u')' : QString();
    }
};

TEST_F(Keyboard, TheScrambleOnShowFollowsTheListsCurrentRowByArrowsHomeEndPagesAndTheMouse) {
    ListThree();
    Start();
    QQuickItem* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(Harness::WaitFor([&] { return list->property("count").toInt() == 3; }));
    for (int tabs = 0; tabs < 20 && !list->hasActiveFocus(); ++tabs) Harness::PressKey(main_, Qt::Key_Tab);
    ASSERT_TRUE(list->hasActiveFocus()) << "Tab reaches the list of saved scrambles";

    struct Step {
        Qt::Key key;
        int row;
    };
    const std::vector<Step> steps = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_End, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0}, {Qt::Key_PageDown, 2}, {Qt::Key_PageUp, 0}};
    for (const Step& step : steps) {
        Harness::PressKey(main_, step.key);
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
    const QStringList groups = {QStringLiteral("AccountMenu"), QStringLiteral("NewScrambleButton"),
                                QStringLiteral("ScrambleList"), QStringLiteral("CurrentScramble"),
                                QStringLiteral("AssistantDock"), QStringLiteral("AssistantToggle")};
    QStringList walk;
    QQuickItem* first = nullptr;
    for (int tabs = 0; tabs < 200; ++tabs) {
        Harness::PressKey(main_, Qt::Key_Tab);
        QQuickItem* focused = main_->activeFocusItem();
        ASSERT_NE(focused, nullptr) << "after " << tabs + 1 << " tabs nothing has the focus";
        if (focused == first) break;
        if (!first) first = focused;
        const QString group = GroupOf(focused, groups);
        if (walk.isEmpty() || walk.last() != group) walk << group;
        // Every stop wears the ring: round the control, or round the list whose row has the focus.
        const bool round = Harness::WaitFor([&] {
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
    const QStringList cycle = walk.mid(start) + walk.mid(0, start);
    const QStringList expected = {QStringLiteral("AccountMenu"), QStringLiteral("NewScrambleButton"),
                                  QStringLiteral("ScrambleList"), QStringLiteral("CurrentScramble"),
                                  QStringLiteral("AssistantToggle")};
    EXPECT_EQ(cycle, expected) << cycle.join(QStringLiteral(" > ")).toStdString();

    // The ring round the list, in the theme's focus colour, well apart from the window behind it.
    QQuickItem* list = List();
    for (int tabs = 0; tabs < 40 && !list->hasActiveFocus(); ++tabs) Harness::PressKey(main_, Qt::Key_Tab);
    ASSERT_TRUE(list->hasActiveFocus());
    ASSERT_TRUE(Harness::WaitFor([&] { return Harness::FindShownNamed(main_, QStringLiteral("FocusRing")) != nullptr; }));
    EXPECT_EQ(Harness::FindShownNamed(main_, QStringLiteral("FocusRing"))->parentItem(), list);
    for (bool dark : {false, true}) {
        Harness::SetDark(dark);
        const QImage picture = Harness::Grab(main_);
        const qreal ratio = picture.devicePixelRatio();
        const QPointF edge = list->mapToScene(QPointF(0.5, list->height() / 2));
        const QColor ring = picture.pixelColor(QPoint(int(edge.x() * ratio), int(edge.y() * ratio)));
        const QColor wanted = dark ? QColor(0x99, 0xCC, 0xFF) : QColor(0x00, 0x50, 0xC8);
        EXPECT_LE(std::abs(ring.red() - wanted.red()) + std::abs(ring.green() - wanted.green()) +
                      std::abs(ring.blue() - wanted.blue()),
                  12)
            << (dark ? "dark: " : "light: ") << ring.name().toStdString();
    }
    Harness::SaveScreenshots(main_, QStringLiteral("app-main-list-focused"));
    Harness::SetDark(false);
}

TEST_F(Keyboard, TheMenusShowTheirShortcutKeys) {
    Start();
    struct Entry {
        const char* menu;
        const char* text;
        const char* keys;
    };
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
        QMetaObject::invokeMethod(menu, "open");
        QQuickItem* found = nullptr;
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count && !found; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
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
    ASSERT_TRUE(Harness::WaitUntil([&] { return file->property("opened").toBool(); }, "the File menu to open"));
    Harness::ExpectTwoPictures(Harness::SaveScreenshots(main_, QStringLiteral("app-main-file-menu")));
    QMetaObject::invokeMethod(file, "close");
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

    Model().newScrambleCommand()->execute();
    QQuickWindow* picker = Harness::WaitForWindow(QStringLiteral("PickDatabaseWindow"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->transientParent(), poppedOut);
    const QRect over = poppedOut->geometry();
    EXPECT_NEAR(picker->x() + picker->width() / 2, over.x() + over.width() / 2, 2) << "centred over it";
    Harness::PressKey(picker, Qt::Key_Escape);
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("PickDatabaseWindow")));

    poppedOut->close();
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("AssistantWindow")));
    EXPECT_EQ(Tarvelin::Desktop::Windows::Owner(), main_) << "closed, the main window owns again";
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
