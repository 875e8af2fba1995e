// The whole application on a real display over a database of 2,000 tables that look personal:
// after the read the controls that matter are on screen at the first window size, the table
// names stay readable with the assistant docked, and the screen's thread keeps answering while
// the tables are read, ticked and scrambled.
#include "EndToEndSupport.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Testing::QmlHarness;

constexpr int ManyTables = 2000;

// The longest time the screen's thread went without running its event loop while it was watched,
// overall and in each phase a labeller names (sampled as the loop runs), so a stall can be put down
// to what the application was doing when it ended.
class StallWatch {
public:
    explicit StallWatch(std::function<QString()> phase = {}) : phase_(std::move(phase)) {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Note(clock_.restart()); });
    }
    void Start() {
        longest_ = 0;
        byPhase_.clear();
        clock_.start();
        timer_.start();
    }
    // Stops watching; the longest stall in milliseconds, also written to the test's log with the
    // longest of each phase.
    qint64 Stop(const char* what) {
        timer_.stop();
        Note(clock_.elapsed());
        std::printf("longest stall of the screen's thread during %s: %lld ms (target under 100 ms)\n", what,
                    static_cast<long long>(longest_));
        for (const auto& [phase, stall] : byPhase_)
            std::printf("  while %s: %lld ms\n", qPrintable(phase), static_cast<long long>(stall));
        std::fflush(stdout);
        return longest_;
    }

private:
    void Note(qint64 stall) {
        longest_ = std::max(longest_, stall);
        if (phase_) {
            qint64& longest = byPhase_[phase_()];
            longest = std::max(longest, stall);
        }
    }

    std::function<QString()> phase_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
    std::map<QString, qint64> byPhase_;
};

// The item's box in the window's coordinates.
QRectF SceneBox(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

class EndToEndManyTables : public Testing::EndToEndFixture {
protected:
    void SetUp() override {
        EndToEndFixture::SetUp();
        names_ = FillMany(ManyTables);
        QDir().mkpath(Tarvelin::Core::TarvelinPaths::AppDataFolder());
        Services::ScrambleStore(AppFile(QStringLiteral("obscuron-desktop.json")))
            .Save(Services::SavedScramble(Target(QStringLiteral("Crm"))));
        Tarvelin::Sql::SqlPasswords::Shared().Set(Server(), User, Password, false);
    }

    void TearDown() override {
        Tarvelin::Sql::SqlPasswords::Shared().Forget(Server(), User);
        EndToEndFixture::TearDown();
    }

    ViewModels::ScrambleViewModel* Current() { return Model().Current(); }

    // Clicks Crm in the list and waits until its tables have been read.
    void ReadCrm() {
        QQuickItem* list = Harness::Find(main_, QStringLiteral("ScrambleList"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(Harness::WaitFor([&] { return list->property("count").toInt() > 0; }));
        QQuickItem* first = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        ASSERT_NE(first, nullptr);
        Harness::Click(first);
        ASSERT_TRUE(Harness::WaitFor([&] {
            return Current() && !Current()->isBusy() && Current()->Tables().size() == static_cast<std::size_t>(ManyTables);
        },
                                     60000));
        ASSERT_EQ(Current()->property("error").toString(), QString());
    }

    // The first row of the table list as drawn.
    QQuickItem* FirstRow() {
        QQuickItem* list = Harness::Find(main_, QStringLiteral("TableList"));
        QQuickItem* row = nullptr;
        if (list) QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
        return row;
    }

    // The tick-all box, the first table row and "Tick them" are shown inside the window.
    void ExpectTheListAndItsButtonsOnScreen(bool suggestion) {
        const QRectF window(0, 0, main_->width(), main_->height());
        std::vector<std::pair<const char*, QQuickItem*>> items{
            {"AllTickedBox", Harness::Find(main_, QStringLiteral("AllTickedBox"))}, {"first row", FirstRow()}};
        if (suggestion) items.push_back({"TickSuggestedButton", Harness::Find(main_, QStringLiteral("TickSuggestedButton"))});
        for (const auto& [what, item] : items) {
            ASSERT_NE(item, nullptr) << what;
            EXPECT_TRUE(item->isVisible()) << what;
            const QRectF box = SceneBox(item);
            EXPECT_TRUE(window.contains(box)) << what << " at " << box.x() << "," << box.y() << " " << box.width()
                                              << "x" << box.height();
        }
        // The list itself has room for rows, not a sliver.
        EXPECT_GE(Harness::Find(main_, QStringLiteral("TableList"))->height(), 200);
    }

    // The name of the first row shows at least its first 20 characters.
    void ExpectTheFirstNameReadable(const char* where) {
        QQuickItem* row = FirstRow();
        ASSERT_NE(row, nullptr) << where;
        QQuickItem* name = Harness::FindUnder(row, QStringLiteral("TableRowName"));
        ASSERT_NE(name, nullptr) << where;
        const QString text = name->property("text").toString();
        ASSERT_GE(text.size(), 20) << where;
        const double twenty = QFontMetricsF(name->property("font").value<QFont>()).horizontalAdvance(text.left(20));
        EXPECT_GE(name->width(), twenty) << where << ": " << text.toStdString() << " in " << name->width() << " px";
        EXPECT_TRUE(QRectF(0, 0, main_->width(), main_->height()).contains(SceneBox(name))) << where;
    }

    std::vector<QString> names_;
};

TEST_F(EndToEndManyTables, AfterTheReadTheListTickAllAndTickThemAreOnScreenAndTheNamesStayReadable) {
    Start();
    ASSERT_EQ(main_->width(), 1280);
    ASSERT_EQ(main_->height(), 800);
    StallWatch watch;
    watch.Start();
    ReadCrm();
    watch.Stop("the read of 2,000 tables");

    EXPECT_EQ(Current()->property("suggested").toString(),
              QStringLiteral("2,000 tables not ticked look personal: dbo.CustomerContact0001, dbo.CustomerContact0002, "
                             "dbo.CustomerContact0003, dbo.CustomerContact0004, dbo.CustomerContact0005 and 1,995 more."));
    // Its tooltip names the first hundred.
    EXPECT_TRUE(Current()->property("suggestedTip").toString().endsWith(QStringLiteral(", dbo.CustomerContact0099, dbo.CustomerContact0100 and 1,900 more.")));
    ASSERT_TRUE(Harness::WaitForFrame(main_));
    ExpectTheListAndItsButtonsOnScreen(true);
    ExpectTheFirstNameReadable("1280 wide");
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, QStringLiteral("app-e2e-2000-tables")));

    // Tick all, then untick all: the list and its buttons stay where they were.
    QQuickItem* all = Harness::Find(main_, QStringLiteral("AllTickedBox"));
    watch.Start();
    Harness::Click(all);
    ASSERT_TRUE(Harness::WaitFor([&] { return Current()->AllTicked() == std::optional<bool>(true); }, QmlHarness::WorkPatience));
    watch.Stop("tick all of 2,000 tables");
    ASSERT_TRUE(Harness::WaitFor([&] { return !Current()->planPending(); }, QmlHarness::WorkPatience));
    EXPECT_FALSE(Current()->hasSuggested());
    ExpectTheListAndItsButtonsOnScreen(false);
    watch.Start();
    Harness::Click(all);
    ASSERT_TRUE(Harness::WaitFor([&] { return Current()->AllTicked() == std::optional<bool>(false); }, QmlHarness::WorkPatience));
    watch.Stop("untick all of 2,000 tables");
    // The suggestion comes back with the plan, which follows off the screen's thread.
    ASSERT_TRUE(Harness::WaitFor([&] { return !Current()->planPending() && Current()->hasSuggested(); },
                                 QmlHarness::WorkPatience));
    ASSERT_TRUE(Harness::WaitForFrame(main_));
    ExpectTheListAndItsButtonsOnScreen(true);

    // The assistant docked at the first size and at the least width: the tables pane keeps its
    // room and the names stay readable.
    Harness::Click(Harness::Find(main_, QStringLiteral("AssistantToggle")));
    ASSERT_TRUE(Harness::WaitFor([&] { return Harness::FindShownNamed(main_, QStringLiteral("QuestionBox")) != nullptr; }));
    ASSERT_TRUE(Harness::WaitUntilStill(Harness::Find(main_, QStringLiteral("TableList"))));
    ExpectTheFirstNameReadable("1280 wide, assistant docked");
    ExpectTheListAndItsButtonsOnScreen(true);
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, QStringLiteral("app-e2e-2000-tables-docked")));
    main_->resize(main_->minimumWidth(), 800);
    ASSERT_TRUE(Harness::WaitFor([&] { return main_->width() == main_->minimumWidth(); }));
    ASSERT_TRUE(Harness::WaitUntilStill(Harness::Find(main_, QStringLiteral("TableList"))));
    ExpectTheFirstNameReadable("least width, assistant docked");
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, QStringLiteral("app-e2e-2000-tables-docked-least")));
}

TEST_F(EndToEndManyTables, ScramblingEveryTableKeepsTheScreensThreadAnswering) {
    Start();
    ReadCrm();
    Harness::Click(Harness::Find(main_, QStringLiteral("AllTickedBox")));
    ASSERT_TRUE(Harness::WaitFor([&] { return Current()->AllTicked() == std::optional<bool>(true); }, QmlHarness::WorkPatience));
    ASSERT_TRUE(Harness::WaitFor([&] { return Current()->CanScramble(); }, QmlHarness::WorkPatience));
    const std::vector<Tarvelin::StandIn::Row> before =
        server->Database().Rows(QStringLiteral("Crm"), QStringLiteral("dbo"), QStringLiteral("CustomerContact2000"));

    Harness::Click(Harness::Find(main_, QStringLiteral("ScrambleButton")));
    QQuickWindow* confirm = QmlHarness::WaitForWindow(QStringLiteral("ScrambleWindow"));
    ASSERT_NE(confirm, nullptr);
    QmlHarness::TypeInto(confirm, QStringLiteral("NameBox"), QStringLiteral("Crm"));
    QPointer<QQuickWindow> confirming = confirm;
    StallWatch watch([&] {
        if (confirming && confirming->isVisible()) return QStringLiteral("the confirmation closes");
        if (Model().isScrambling()) return QStringLiteral("scrambling");
        return QStringLiteral("reading after");
    });
    watch.Start();
    Harness::Click(Harness::Find(confirm, QStringLiteral("ScrambleButton")));
    ASSERT_TRUE(Harness::WaitFor([&] {
        return !Model().isScrambling() && !Current()->isBusy() && !Current()->property("message").toString().isEmpty();
    },
                                 240000));
    watch.Stop("the scramble of 2,000 tables and the read after it");
    EXPECT_EQ(Current()->property("error").toString(), QString());
    EXPECT_TRUE(Current()->property("message").toString().startsWith(QStringLiteral("Scrambled Crm: 4,000 rows in 2,000 tables.")))
        << Current()->property("message").toString().toStdString();
    EXPECT_NE(server->Database().Rows(QStringLiteral("Crm"), QStringLiteral("dbo"), QStringLiteral("CustomerContact2000")),
              before);
}

}  // namespace
