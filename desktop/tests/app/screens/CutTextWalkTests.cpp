// Every text that every window shows fits its room, or is cut with "…" and shows whole as the
// tooltip of a pointer resting on it: the main window at its first size and a larger one, with
// the assistant docked and not, in Light and Dark, over a table of long names and rules; the
// menus and the account menu; and each window the main window opens.
#include "EndToEndSupport.h"
#include "InSight.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "sql-server-stand-in/SqlType.h"

#include <QPointer>
#include <QSet>

#include <string>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::Testing {
namespace {

using Tarvelin::Desktop::Testing::QmlHarness;

const QString LongTable = QStringLiteral("dbo.MemberContactPreferenceHistoryArchive");

// Where a text is and why it fails.
struct CutText {
    std::string where;
    std::string text;
    std::string why;
};

void PrintTo(const CutText& cut, std::ostream* out) { *out << cut.where << " \"" << cut.text << "\": " << cut.why; }

class CutTextWalk : public EndToEndFixture {
protected:
    void SetUp() override {
        EndToEndFixture::SetUp();
        AddLongTable();
        ListShop();
    }

    // A table with a long name and columns of several rules and long names.
    void AddLongTable() {
        using StandIn::ColumnDef;
        using StandIn::SqlType;
        const auto col = [](const char* name, const char* type) {
            return ColumnDef{QString::fromLatin1(name), *SqlType::Parse(QString::fromLatin1(type)), true};
        };
        StandIn::TableDef table;
        table.Name = LongTable.mid(4);
        table.Columns = {ColumnDef{QStringLiteral("Id"), *SqlType::Parse(QStringLiteral("int")), false},
                         col("BirthDate", "date"),
                         col("FirstName", "nvarchar(40)"),
                         col("PreferredCorrespondenceEmailAddress", "nvarchar(320)"),
                         col("CreditCardNumber", "varchar(19)"),
                         col("HomeAddressLineForDeliveries", "nvarchar(200)"),
                         col("Salary", "decimal(18,2)")};
        table.Keys = {{QStringLiteral("PK_Member"), StandIn::KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
        std::vector<StandIn::Row> rows;
        for (int i = 1; i <= 4; ++i) {
            rows.push_back({std::int32_t(i), std::monostate{}, QStringLiteral("Aurelle%1").arg(i),
                            QStringLiteral("a.very.long.mailbox.name.%1@correspondence.original.test").arg(i),
                            QStringLiteral("4000 1234 5678 %1").arg(9000 + i),
                            QStringLiteral("%1 Long Meadow Lane, Upper Duskmere Crossing").arg(i), std::monostate{}});
        }
        server->Database().CreateTable(QStringLiteral("Shop"), table);
        server->Database().InsertRows(QStringLiteral("Shop"), QStringLiteral("dbo"), table.Name, rows);
    }

    QQuickItem* Named(const char* name) const { return Harness::Find(main_, QString::fromLatin1(name)); }

    // Sizes the main window and shows or hides the dock, then waits until the panes stand still.
    void Arrange(QSize size, bool docked) {
        main_->resize(size);
        ASSERT_TRUE(Harness::WaitFor([&] { return main_->size() == size; }));
        if (Model().showAssistant() != docked) Harness::Click(Named("AssistantToggle"));
        ASSERT_TRUE(Harness::WaitFor([&] { return Named("AssistantDock")->isVisible() == docked; }));
        ASSERT_TRUE(Harness::WaitUntilStill(Named("TableName")));
        ASSERT_TRUE(Harness::WaitUntilStill(Named("AssistantToggle")));
        ASSERT_TRUE(Harness::WaitForFrame(main_));
    }

    // The first shown item, the item itself or one that holds it, whose tooltip shows the whole
    // text; null when none does.
    static QQuickItem* TipHolder(QQuickItem* item, const QString& text) {
        for (QQuickItem* at = item; at; at = at->parentItem()) {
            if (QObject* tip = TipOf(at); tip && tip->property("text").toString().contains(text)) return at;
        }
        return nullptr;
    }

    // Judges every shown text of the window, or of one item of it: one that does not fit its room
    // must end in "…" and show whole as a tooltip when the pointer rests on it (hovered, where it
    // is in sight).
    void Walk(QQuickWindow* window, const std::string& where, QQuickItem* root = nullptr) {
        std::vector<QPointer<QQuickItem>> cut;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible() || item->opacity() <= 0) return;
            if (Cut(item)) cut.emplace_back(item);
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        if (!root) root = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        walk(root);
        for (const QPointer<QQuickItem>& item : cut) {
            if (!item) continue;
            const QString text = item->property("text").toString();
            const std::string place = where + ", " + Place(item);
            const bool elided = item->inherits("QQuickText") && item->property("truncated").toBool() &&
                                item->property("elide").toInt() != Qt::ElideNone;
            if (!elided) {
                faults_.push_back({place, text.toStdString(), "cut without \"…\""});
                continue;
            }
            QQuickItem* holder = TipHolder(item, text);
            if (!holder) {
                faults_.push_back({place, text.toStdString(), "cut with no tooltip that shows it whole"});
                continue;
            }
            // Out of sight (a row scrolled away) it cannot be hovered; its tooltip is known.
            if (!Unseen(item, "").empty()) continue;
            const QString shown = HoverTip(window, item, holder);
            if (!shown.contains(text)) {
                faults_.push_back({place, text.toStdString(), "its tooltip showed \"" + shown.toStdString() + "\""});
            } else {
                whole_.insert(text);
            }
        }
        ++walks_;
    }

    // Whether a shown text is wider than its room: a text cut or running past its box, or a box
    // that shows a value it cannot hold whole. A box the user types into scrolls as they type.
    static bool Cut(QQuickItem* item) {
        if (item->inherits("QQuickText")) {
            if (item->property("text").toString().isEmpty()) return false;
            if (item->property("truncated").toBool()) return true;
            const bool wraps = item->property("wrapMode").toInt() != 0;
            return !wraps && item->implicitWidth() > item->width() + 0.5;
        }
        if (item->inherits("QQuickTextInput")) {
            const bool typedInto = item->isEnabled() && !item->property("readOnly").toBool();
            if (typedInto || item->property("text").toString().isEmpty()) return false;
            const double room = item->width() - item->property("leftPadding").toDouble() -
                                item->property("rightPadding").toDouble();
            return item->property("contentWidth").toDouble() > room + 0.5;
        }
        return false;
    }

    // The item by its own or its nearest named holder's name, and its type.
    static std::string Place(QQuickItem* item) {
        QString place = QString::fromLatin1(item->metaObject()->className());
        for (QQuickItem* at = item; at; at = at->parentItem()) {
            if (!at->objectName().isEmpty()) {
                place += QStringLiteral(" in ") + at->objectName();
                break;
            }
        }
        return place.toStdString();
    }

    // Walks the window in Light and Dark.
    void WalkBoth(QQuickWindow* window, const std::string& where) {
        for (const bool dark : {false, true}) {
            Harness::SetDark(dark);
            Walk(window, where + (dark ? ", dark" : ", light"));
        }
        Harness::SetDark(false);
    }

    // Opens each menu of the menu bar in turn and walks it (what it covers cannot be hovered).
    void WalkMenus(const std::string& where) {
        for (const char* name : {"FileMenu", "ScrambleMenu", "ViewMenu", "HelpMenu"}) {
            QObject* menu = main_->findChild<QObject*>(QString::fromLatin1(name));
            ASSERT_NE(menu, nullptr) << name;
            QMetaObject::invokeMethod(menu, "open");
            ASSERT_TRUE(Harness::WaitFor([&] { return menu->property("opened").toBool(); })) << name;
            Walk(main_, where + ", " + name, menu->property("contentItem").value<QQuickItem*>());
            QMetaObject::invokeMethod(menu, "close");
            ASSERT_TRUE(Harness::WaitFor([&] { return !menu->property("visible").toBool(); })) << name;
        }
    }

    std::vector<CutText> faults_;
    QSet<QString> whole_;  // cut texts whose tooltip showed them whole
    int walks_ = 0;
};

TEST_F(CutTextWalk, EveryTextOfEveryWindowFitsOrIsCutWithAnEllipsisAndShownWholeAsItsTooltip) {
    Start();
    ASSERT_TRUE(SelectAndReadShop());
    ViewModels::ScrambleViewModel* current = Model().Current();
    Harness::Click(Named("AllTickedBox"));
    ASSERT_TRUE(Harness::WaitFor([&] { return current->AllTicked() == std::optional<bool>(true); }));
    for (auto* table : current->Tables()) {
        if (table->Name() == LongTable) current->SetSelectedTable(table);
    }
    ASSERT_NE(current->SelectedTable(), nullptr);
    ASSERT_TRUE(Harness::WaitFor([&] { return Named("DetailTabs")->isVisible() && !current->planPending(); }));
    Harness::Click(Named("PreviewButton"));
    ASSERT_TRUE(Harness::WaitUntil([&] { return current->Preview() != nullptr && !current->isBusy(); }, "the preview",
                                   QmlHarness::WorkPatience));

    struct Case {
        QSize size;
        bool docked;
    };
    for (const Case& c : {Case{{1280, 800}, false}, Case{{1280, 800}, true}, Case{{1600, 1000}, true},
                          Case{{1600, 1000}, false}}) {
        const std::string where = std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) +
                                  (c.docked ? " docked" : "");
        ASSERT_NO_FATAL_FAILURE(Arrange(c.size, c.docked));
        Harness::Click(Named("ColumnsTab"));
        ASSERT_TRUE(Harness::WaitFor([&] { return Named("ColumnList")->isVisible(); }));
        ASSERT_TRUE(Harness::WaitForFrame(main_));
        WalkBoth(main_, where + ", columns");
        if (c.docked && c.size.width() == 1600) {
            QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, QStringLiteral("app-cut-texts-1600-docked")));
        }
        Harness::Click(Named("PreviewTab"));
        ASSERT_TRUE(Harness::WaitFor([&] { return Named("PreviewGrid")->isVisible(); }));
        ASSERT_TRUE(Harness::WaitForFrame(main_));
        WalkBoth(main_, where + ", preview");
    }
    ASSERT_NO_FATAL_FAILURE(WalkMenus("1600x1000"));

    // The windows the main window opens, each walked in Light and Dark.
    Model().changeDatabaseCommand()->execute();
    QQuickWindow* picker = Harness::WaitForWindow(QStringLiteral("PickDatabaseWindow"));
    ASSERT_NE(picker, nullptr);
    WalkBoth(picker, "the picker by name");
    Harness::Click(Harness::Find(picker, QStringLiteral("ListButton")));
    ASSERT_TRUE(Harness::WaitFor([&] { return Harness::Find(picker, QStringLiteral("Choices"))->property("count").toInt() > 0; },
                                 Harness::WorkPatience));
    ASSERT_TRUE(Harness::WaitForFrame(picker));
    WalkBoth(picker, "the picker with its list");
    Harness::Click(Harness::Find(picker, QStringLiteral("AzureChoice")));
    ASSERT_TRUE(Harness::WaitFor([&] { return Harness::IsShown(picker, QStringLiteral("AzureNote")); }));
    ASSERT_TRUE(Harness::WaitForFrame(picker));
    WalkBoth(picker, "the picker for Azure SQL");
    QTest::keyClick(picker, Qt::Key_Escape);
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("PickDatabaseWindow")));

    Harness::Activate(main_);
    QObject* about = main_->findChild<QObject*>(QStringLiteral("AboutAction"));
    ASSERT_NE(about, nullptr);
    QMetaObject::invokeMethod(about, "trigger");
    QQuickWindow* aboutWindow = Harness::WaitForWindow(QStringLiteral("AboutWindow"));
    ASSERT_NE(aboutWindow, nullptr);
    WalkBoth(aboutWindow, "the about window");
    aboutWindow->close();
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("AboutWindow")));

    Harness::Activate(main_);
    QObject* settings = main_->findChild<QObject*>(QStringLiteral("SettingsAction"));
    ASSERT_NE(settings, nullptr);
    QMetaObject::invokeMethod(settings, "trigger");
    QQuickWindow* settingsWindow = Harness::WaitForWindow(QStringLiteral("SettingsWindow"));
    ASSERT_NE(settingsWindow, nullptr);
    WalkBoth(settingsWindow, "the settings window");
    QTest::keyClick(settingsWindow, Qt::Key_Escape);
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("SettingsWindow")));

    Harness::Activate(main_);
    Harness::Click(Named("AssistantToggle"));
    QQuickItem* assistantSettings = Harness::WaitForShown(main_, QStringLiteral("SettingsButton"));
    ASSERT_NE(assistantSettings, nullptr);
    Harness::Click(assistantSettings);
    QQuickWindow* assistantWindow = Harness::WaitForWindow(QStringLiteral("AssistantSettingsWindow"));
    ASSERT_NE(assistantWindow, nullptr);
    WalkBoth(assistantWindow, "the assistant's settings");
    QTest::keyClick(assistantWindow, Qt::Key_Escape);
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("AssistantSettingsWindow")));

    Harness::Activate(main_);
    Harness::Click(Harness::FindShownNamed(main_, QStringLiteral("PopOutButton")));
    QQuickWindow* popped = Harness::WaitForWindow(QStringLiteral("AssistantWindow"));
    ASSERT_NE(popped, nullptr);
    WalkBoth(popped, "the assistant's own window");
    popped->close();
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("AssistantWindow")));

    Harness::Activate(main_);
    Harness::Click(Named("AccountMenu"));
    QQuickItem* signIn = Harness::WaitForShown(main_, QStringLiteral("SettingsItem"));
    ASSERT_NE(signIn, nullptr);
    ASSERT_TRUE(Harness::WaitUntilStill(signIn));
    Walk(main_, "the account menu");
    QTest::keyClick(main_, Qt::Key_Escape);
    ASSERT_TRUE(Harness::WaitFor([&] { return !Harness::IsShown(main_, QStringLiteral("SettingsItem")); }));

    Harness::Activate(main_);
    ASSERT_TRUE(Harness::WaitUntil([&] { return current->scrambleCommand()->canExecute(); }, "Scramble to be on"));
    Harness::Click(Named("ScrambleButton"));
    QQuickWindow* confirm = Harness::WaitForWindow(QStringLiteral("ScrambleWindow"));
    ASSERT_NE(confirm, nullptr);
    WalkBoth(confirm, "the scramble window");
    QTest::keyClick(confirm, Qt::Key_Escape);
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("ScrambleWindow")));

    // Its password forgotten, a read asks for it.
    Harness::Activate(main_);
    Model().forgetPasswordCommand()->execute();
    Harness::Chord(main_, Qt::Key_F5, Qt::NoModifier);
    QQuickWindow* password = Harness::WaitForWindow(QStringLiteral("PasswordWindow"));
    ASSERT_NE(password, nullptr);
    WalkBoth(password, "the password window");
    QTest::keyClick(password, Qt::Key_Escape);
    ASSERT_TRUE(Harness::WaitForWindowGone(QStringLiteral("PasswordWindow")));
    ASSERT_TRUE(Harness::WaitFor([&] { return !current->isBusy(); }, Harness::WorkPatience));

    EXPECT_TRUE(faults_.empty()) << testing::PrintToString(faults_);
    std::printf("cut texts shown whole by their tooltips: %s\n", QStringList(whole_.values()).join(QStringLiteral(" | ")).toStdString().c_str());
    // The walk saw cut texts and hovered them: the long table name among them.
    EXPECT_TRUE(whole_.contains(LongTable)) << QStringList(whole_.values()).join(u'|').toStdString();
    EXPECT_TRUE(QmlHarness::TakeWarnings().isEmpty());
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
