// The whole application in this process on a real display, against the stand-in, worked with real
// key and mouse events: column rules changed in the scramble view and the data afterwards checked
// against the engine run directly; a remembered password in a private keyring; every key of the
// main window's menu pressed; closing refused while a scramble runs.
#include "CommandBindings.h"
#include "QmlHarness.h"
#include "common/PrivateKeyring.h"
#include "common/QtPrinters.h"
#include "integration/WorkflowFixture.h"

#include "Tarvelin.Obscuron.Desktop/App/App.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "base/CellValue.h"
#include "base/DateTime.h"
#include "core/Identity/OsSecretStore.h"
#include "scrambler/ObscuronService.h"
#include "sql/SqlService.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace Tarvelin::Obscuron;
using namespace Tarvelin::Obscuron::Desktop;
namespace Sql = Tarvelin::Sql;
using Tarvelin::Desktop::Testing::QmlHarness;
using Tarvelin::StandIn::Row;
using ViewModels::MainViewModel;
using ViewModels::ScrambleViewModel;

// Every test of this program meets a keyring of its own, never the keyring of the user running
// it: the private session starts before any test opens the session bus.
class KeyringEnvironment : public testing::Environment {
public:
    void SetUp() override { started = keyring.Start(); }
    void TearDown() override { keyring.Stop(); }

    static inline Tarvelin::Testing::PrivateKeyring keyring;
    static inline bool started = false;
};

[[maybe_unused]] testing::Environment* const keyringEnvironment =
    testing::AddGlobalTestEnvironment(new KeyringEnvironment);

QString NameOf(QQuickItem* item, const char* property) {
    QObject* model = item->property(property).value<QObject*>();
    return model ? model->property("name").toString() : QString();
}

// The row of a list delegate whose view model (in `property`) has this name.
QQuickItem* RowNamed(QQuickWindow* window, const QString& list, const char* property, const QString& name) {
    return QmlHarness::FindUnder(QmlHarness::Find(window, list), [&](QQuickItem* item) { return NameOf(item, property) == name; });
}

// Opens the drop-down with a click and clicks the entry with this label in its list.
void Choose(QQuickItem* combo, const QString& label) {
    ASSERT_NE(combo, nullptr);
    auto* popup = combo->property("popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    QmlHarness::Click(combo);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return popup->property("opened").toBool(); })) << label.toStdString();
    const int count = combo->property("count").toInt();
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i) {
        QString text;
        QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
        if (text == label) index = i;
    }
    ASSERT_GE(index, 0) << "no entry " << label.toStdString();
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(list, nullptr);
    // Scrolled into sight, as the user would scroll a long list.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4));
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(QmlHarness::WaitFor([&] {
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
        return entry != nullptr;
    }));
    ASSERT_TRUE(QmlHarness::WaitUntilStill(entry));
    QmlHarness::Click(entry);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !popup->property("visible").toBool(); }));
}

QString TextOf(const Tarvelin::CellValue& value) {
    const auto* text = std::get_if<QString>(&value);
    return text ? *text : QString();
}

// The application started over a folder of its own with the stand-in's Shop in its list.
class EndToEndScramble : public Testing::WorkflowFixture {
protected:
    void SetUp() override {
        WorkflowFixture::SetUp();
        ASSERT_TRUE(KeyringEnvironment::started) << KeyringEnvironment::keyring.Problem().toStdString();
        ASSERT_TRUE(home_.isValid());
        previousHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        Sql::SqlPasswords::Shared().Forget(Server(), User);
        FillShop(20);
        Services::ScrambleStore(home_.filePath(QStringLiteral("Tarvelin/obscuron-desktop.json"))).Save(Services::SavedScramble(Target()));
    }

    void TearDown() override {
        app_.reset();
        Sql::SqlPasswords::Shared().Forget(Server(), User);
        qputenv("XDG_DATA_HOME", previousHome_);
        WorkflowFixture::TearDown();
    }

    // Starts the application (again) and shows its main window.
    void StartApp() {
        app_.reset();
        app_ = std::make_unique<App>(&QmlHarness::Engine());
        ASSERT_TRUE(app_->OnFrameworkInitializationCompleted());
        main_ = app_->MainWindow();
        ASSERT_TRUE(QmlHarness::ShowAndWait(main_));
        QmlHarness::Activate(main_);
        ASSERT_EQ(app_->Main()->Scrambles().size(), 1u);
    }

    // Clicks Shop in the list, which reads it.
    void ClickShop() {
        QQuickItem* entry = QmlHarness::FindUnder(QmlHarness::Find(main_, QStringLiteral("ScrambleList")),
                                                  [](QQuickItem* item) { return item->property("item").value<QObject*>() != nullptr; });
        ASSERT_NE(entry, nullptr);
        QmlHarness::Click(entry);
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return Model()->Current() != nullptr; }));
    }

    // Waits for the read (or any work) of the scramble on show to end without an error.
    void AwaitRead() {
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return !Current()->isBusy() && !Current()->Tables().empty(); }, QmlHarness::WorkPatience));
        ASSERT_EQ(Current()->property("error").toString(), QString());
        ASSERT_TRUE(QmlHarness::WaitForFrame(main_));
    }

    void Tick(const QString& table) {
        QQuickItem* row = RowNamed(main_, QStringLiteral("TableList"), "item", table);
        ASSERT_NE(row, nullptr) << table.toStdString();
        QmlHarness::Click(QmlHarness::FindUnder(row, QStringLiteral("TableTick")));
        // The plan of the tick follows from a worker; Scramble... waits for it as the user would.
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return !Current()->property("planPending").toBool(); }));
    }

    void Pick(const QString& table) {
        QQuickItem* row = RowNamed(main_, QStringLiteral("TableList"), "item", table);
        ASSERT_NE(row, nullptr) << table.toStdString();
        QmlHarness::Click(row);
        ASSERT_TRUE(QmlHarness::WaitUntilStill(QmlHarness::Find(main_, QStringLiteral("DetailTabs"))));
    }

    // Starts the application with Shop's password known, reads Shop, and ticks and picks dbo.Person.
    void OpenShopWithPersonTickedAndPicked() {
        Sql::SqlPasswords::Shared().Set(Server(), User, Password, false);
        StartApp();
        ClickShop();
        AwaitRead();
        Tick(QStringLiteral("dbo.Person"));
        Pick(QStringLiteral("dbo.Person"));
    }

    // The row of a column of the picked table.
    QQuickItem* Column(const QString& name) { return RowNamed(main_, QStringLiteral("ColumnList"), "column", name); }

    // Clicks Scramble..., types the name in the confirmation and clicks its Scramble button.
    void ScrambleAfterTheTypedName() {
        // The plan of the last edit follows from a worker; the button waits for it, as the user would.
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return !Current()->property("planPending").toBool(); }));
        QmlHarness::Click(QmlHarness::Find(main_, QStringLiteral("ScrambleButton")));
        QQuickWindow* confirm = QmlHarness::WaitForWindow(QStringLiteral("ScrambleWindow"));
        ASSERT_NE(confirm, nullptr);
        QmlHarness::TypeInto(confirm, QStringLiteral("NameBox"), QStringLiteral("Shop"));
        QmlHarness::Click(QmlHarness::Find(confirm, QStringLiteral("ScrambleButton")));
        ASSERT_TRUE(QmlHarness::WaitForWindowGone(QStringLiteral("ScrambleWindow")));
    }

    void AwaitScrambled() {
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return !Model()->isScrambling() && !Current()->isBusy() &&
                                                     !Current()->property("message").toString().isEmpty(); },
                                        20000));
        ASSERT_EQ(Current()->property("error").toString(), QString());
    }

    MainViewModel* Model() const { return app_->Main(); }
    ScrambleViewModel* Current() const { return Model()->Current(); }

    // A second stand-in holding the same Shop as the first.
    std::unique_ptr<Tarvelin::StandIn::StandInServer> Twin() {
        Tarvelin::StandIn::StandInOptions options;
        options.Certificate = Tarvelin::StandIn::TestCertificates::Shared().Trusted;
        options.Logins = {{User, Password, QStringLiteral("master")}};
        auto twin = std::make_unique<Tarvelin::StandIn::StandInServer>(options);
        twin->Database().CreateDatabase(QStringLiteral("Shop"));
        twin->Start();
        // The fixture fills the server it holds.
        std::swap(server, twin);
        FillShop(20);
        std::swap(server, twin);
        return twin;
    }

    QTemporaryDir home_;
    QByteArray previousHome_;
    std::unique_ptr<App> app_;
    QQuickWindow* main_ = nullptr;
};

TEST_F(EndToEndScramble, RulesChangedInTheViewScrambleTheDataExactlyAsTheEngineDoesWithTheSameChoices) {
    Sql::SqlPasswords::Shared().Set(Server(), User, Password, false);
    std::unique_ptr<Tarvelin::StandIn::StandInServer> twin = Twin();
    const std::vector<Row> customers = Rows(QStringLiteral("Customer"));
    const std::vector<Row> people = Rows(QStringLiteral("Person"));
    const std::vector<Row> orders = Rows(QStringLiteral("Orders"));

    StartApp();
    ClickShop();
    AwaitRead();
    QmlHarness::Retype(QmlHarness::Find(main_, QStringLiteral("SeedBox")), QStringLiteral("4242"));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return Current()->Seed() == std::optional<double>(4242); }));
    Tick(QStringLiteral("dbo.Customer"));
    Tick(QStringLiteral("dbo.Person"));

    // People: no first name, one e-mail address for all, the phone masked to its last two.
    Pick(QStringLiteral("dbo.Person"));
    Choose(QmlHarness::FindUnder(Column(QStringLiteral("FirstName")), QStringLiteral("RuleBox")), QStringLiteral("Set to NULL"));
    Choose(QmlHarness::FindUnder(Column(QStringLiteral("Email")), QStringLiteral("RuleBox")), QStringLiteral("One value"));
    QmlHarness::Retype(QmlHarness::FindUnder(Column(QStringLiteral("Email")), QStringLiteral("ValueBox")),
                       QStringLiteral("hidden@example.test"));
    Choose(QmlHarness::FindUnder(Column(QStringLiteral("Phone")), QStringLiteral("RuleBox")), QStringLiteral("Mask"));
    QmlHarness::Retype(QmlHarness::FindUnder(Column(QStringLiteral("Phone")), QStringLiteral("KeepBox")), QStringLiteral("2"));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, QStringLiteral("app-e2e-rules-changed")));
    QmlHarness::Click(QmlHarness::Find(main_, QStringLiteral("PreviewButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return Current()->Preview() != nullptr && !Current()->isBusy(); }, QmlHarness::WorkPatience));
    const std::vector<ViewModels::PreviewColumnViewModel> previewColumns = Current()->Preview()->Columns();
    const std::vector<ViewModels::PreviewRowViewModel> previewRows = Current()->Preview()->Rows();

    // Customers: cities for names, from the generator list.
    Pick(QStringLiteral("dbo.Customer"));
    QmlHarness::Click(QmlHarness::Find(main_, QStringLiteral("ColumnsTab")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return Current()->detailTab() == 0; }));
    Choose(QmlHarness::FindUnder(Column(QStringLiteral("Name")), QStringLiteral("RuleBox")), QStringLiteral("Fake"));
    QQuickItem* generators = QmlHarness::FindUnder(Column(QStringLiteral("Name")), QStringLiteral("GeneratorBox"));
    ASSERT_NE(generators, nullptr);
    ASSERT_TRUE(generators->isVisible());
    QmlHarness::Click(generators);
    auto* popup = generators->property("popup").value<QObject*>();
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return popup->property("opened").toBool(); }));
    ASSERT_TRUE(QmlHarness::WaitForFrame(main_));
    // Each entry's label and group can be read whole, and the list stays inside the window.
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(list, nullptr);
    const int count = generators->property("count").toInt();
    EXPECT_GT(count, 20);
    for (int i = 0; i < count; ++i) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 4));
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        ASSERT_NE(entry, nullptr) << i;
        int texts = 0;
        QmlHarness::FindUnder(entry, [&](QQuickItem* item) {
            if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
                ++texts;
                EXPECT_FALSE(item->property("truncated").toBool()) << item->property("text").toString().toStdString();
            }
            return false;
        });
        EXPECT_GE(texts, 1) << i;
    }
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 0), Q_ARG(int, 4));
    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), main_->width());
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, QStringLiteral("app-e2e-generator-list")));
    QTest::keyClick(main_, Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !popup->property("visible").toBool(); }));
    Choose(generators, QStringLiteral("City"));

    // What the view handed on is exactly these choices.
    ScrambleOptions expected;
    expected.Seed = 4242;
    expected.Tables = std::make_shared<const ScrambleOptions::TableMap>(ScrambleOptions::TableMap{
        {QStringLiteral("dbo.Customer"),
         TableScramble{std::make_shared<const TableScramble::ColumnMap>(TableScramble::ColumnMap{
             {QStringLiteral("Name"), ColumnScramble{.Rule = ScrambleRule::Fake, .Generator = QStringLiteral("city")}}})}},
        {QStringLiteral("dbo.Person"),
         TableScramble{std::make_shared<const TableScramble::ColumnMap>(TableScramble::ColumnMap{
             {QStringLiteral("FirstName"), ColumnScramble{.Rule = ScrambleRule::Null}},
             {QStringLiteral("Email"), ColumnScramble{.Rule = ScrambleRule::Fixed, .Value = QStringLiteral("hidden@example.test")}},
             {QStringLiteral("Phone"), ColumnScramble{.Rule = ScrambleRule::Mask, .Keep = 2}}})}},
    });
    EXPECT_EQ(Current()->Scramble().Options.ToString(), expected.ToString());

    ScrambleAfterTheTypedName();
    AwaitScrambled();

    // Keys, row counts and the unticked table stay; each changed column follows its rule.
    const std::vector<Row> newCustomers = Rows(QStringLiteral("Customer"));
    const std::vector<Row> newPeople = Rows(QStringLiteral("Person"));
    EXPECT_EQ(Rows(QStringLiteral("Orders")), orders);
    ASSERT_EQ(newCustomers.size(), customers.size());
    ASSERT_EQ(newPeople.size(), people.size());
    for (std::size_t i = 0; i < people.size(); ++i) {
        EXPECT_EQ(newPeople[i][0], people[i][0]);
        EXPECT_TRUE(Tarvelin::IsNull(newPeople[i][1]));
        EXPECT_EQ(newPeople[i][2], Tarvelin::CellValue(QStringLiteral("hidden@example.test")));
        const QString phone = TextOf(newPeople[i][3]);
        EXPECT_NE(phone, TextOf(people[i][3]));
        EXPECT_EQ(phone.size(), TextOf(people[i][3]).size());
        EXPECT_TRUE(phone.endsWith(TextOf(people[i][3]).right(2))) << phone.toStdString();
    }
    // The preview showed the first rows as the scramble then made them.
    ASSERT_EQ(previewRows.size(), 2 * people.size());
    const QStringList personColumns{QStringLiteral("Id"), QStringLiteral("FirstName"), QStringLiteral("Email"),
                                    QStringLiteral("Phone")};
    for (std::size_t i = 0; i < people.size(); ++i) {
        const ViewModels::PreviewRowViewModel& after = previewRows[2 * i + 1];
        ASSERT_EQ(after.Cells.size(), previewColumns.size());
        // The key, the "After" label, then the columns that change.
        ASSERT_EQ(previewColumns.size(), 5u);
        EXPECT_EQ(previewRows[2 * i].Cells[0].Text, QString::number(i + 1));
        EXPECT_EQ(after.Cells[1].Text, QStringLiteral("After"));
        for (std::size_t c = 2; c < previewColumns.size(); ++c) {
            const qsizetype at = personColumns.indexOf(previewColumns[c].Name);
            ASSERT_GE(at, 0) << previewColumns[c].Name.toStdString();
            const Tarvelin::CellValue& made = newPeople[i][at];
            if (Tarvelin::IsNull(made)) {
                EXPECT_TRUE(after.Cells[c].IsNull) << i << " " << previewColumns[c].Name.toStdString();
            } else {
                EXPECT_EQ(after.Cells[c].Text, TextOf(made)) << i << " " << previewColumns[c].Name.toStdString();
            }
        }
    }
    for (std::size_t i = 0; i < customers.size(); ++i) {
        EXPECT_EQ(newCustomers[i][0], customers[i][0]);
        EXPECT_NE(newCustomers[i][1], customers[i][1]);
        EXPECT_FALSE(TextOf(newCustomers[i][1]).isEmpty());
    }

    // The engine run directly with the same choices on the same data gives the same rows.
    Sql::SqlPasswords twinPasswords(secrets);
    const QString twinServer = QStringLiteral("127.0.0.1,") + QString::number(twin->Port());
    twinPasswords.Set(twinServer, User, Password, false);
    ObscuronService engine(std::make_shared<Sql::SqlService>(nullptr, twinPasswords));
    engine.ScrambleAsync(Sql::SqlTarget{twinServer, QStringLiteral("Shop"), Sql::SqlSignIn::SqlLogin, true, User},
                         expected, Tarvelin::DateTime::Now().Date(), {}, {});
    for (const char* table : {"Customer", "Person", "Orders"}) {
        EXPECT_EQ(twin->Database().Rows(QStringLiteral("Shop"), QStringLiteral("dbo"), QString::fromLatin1(table)),
                  Rows(QString::fromLatin1(table)))
            << table;
    }
    twin->Stop();
}

TEST_F(EndToEndScramble, ARememberedPasswordGoesToTheKeyringAndALaterStartReadsWithoutAsking) {
    StartApp();
    ClickShop();
    QQuickWindow* prompt = QmlHarness::WaitForWindow(QStringLiteral("PasswordWindow"));
    ASSERT_NE(prompt, nullptr);
    QmlHarness::TypeInto(prompt, QStringLiteral("PasswordBox"), Password);
    QmlHarness::Click(QmlHarness::Find(prompt, QStringLiteral("RememberBox")));
    EXPECT_TRUE(QmlHarness::Find(prompt, QStringLiteral("RememberBox"))->property("checked").toBool());
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(prompt, QStringLiteral("app-e2e-password-remember")));
    QTest::keyClick(prompt, Qt::Key_Return);
    ASSERT_TRUE(QmlHarness::WaitForWindowGone(QStringLiteral("PasswordWindow")));
    AwaitRead();
    EXPECT_EQ(Current()->Tables().size(), 3u);

    // In the keyring, where a new process finds it, and where a client we did not write sees our item.
    Sql::SqlPasswords restarted(std::make_shared<Tarvelin::Core::Identity::OsSecretStore>());
    EXPECT_EQ(restarted.Get(Server(), User), Password);
    QProcess tool;
    tool.setProcessEnvironment(KeyringEnvironment::keyring.Environment());
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("Product"),
                                               QStringLiteral("Tarvelin")});
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput()).contains(QStringLiteral("label = Tarvelin saved secrets")));

    // A new process knows nothing but the keyring: the password this process keeps in memory goes,
    // and the keyring is left as the first run wrote it.
    app_.reset();
    const QString key = Sql::SqlPasswords::Key(Server(), User);
    const std::optional<QString> stored = Tarvelin::Core::Identity::OsSecretStore().Get(key);
    ASSERT_EQ(stored, Password);
    Sql::SqlPasswords::Shared().Forget(Server(), User);
    Tarvelin::Core::Identity::OsSecretStore().Set(key, *stored);

    // The application started again reads without asking: a question would hold the read up.
    StartApp();
    ClickShop();
    AwaitRead();
    EXPECT_EQ(QmlHarness::VisibleWindowNamed(QStringLiteral("PasswordWindow")), nullptr);

    // Forgetting it from the list's menu takes it out of the keyring, and the next read asks.
    QQuickItem* entry = QmlHarness::FindUnder(QmlHarness::Find(main_, QStringLiteral("ScrambleList")),
                                              [](QQuickItem* item) { return item->property("item").value<QObject*>() != nullptr; });
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(main_, Qt::RightButton, Qt::NoModifier, entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
    QQuickItem* forget = nullptr;
    ASSERT_TRUE(QmlHarness::WaitFor([&] {
        forget = QmlHarness::FindUnder(main_->contentItem(), [](QQuickItem* item) {
            return item->isVisible() && item->property("text").toString() == QStringLiteral("Forget saved password") &&
                   item->inherits("QQuickMenuItem");
        });
        return forget != nullptr;
    }));
    ASSERT_TRUE(QmlHarness::WaitUntilStill(forget));
    QmlHarness::Click(forget);
    EXPECT_TRUE(QmlHarness::WaitFor([&] {
        return !Sql::SqlPasswords(std::make_shared<Tarvelin::Core::Identity::OsSecretStore>()).Get(Server(), User);
    }));
    QmlHarness::Activate(main_);
    QTest::keyClick(main_, Qt::Key_F5);
    prompt = QmlHarness::WaitForWindow(QStringLiteral("PasswordWindow"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(QmlHarness::Find(prompt, QStringLiteral("RememberBox"))->property("checked").toBool());
    QTest::keyClick(prompt, Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::WaitForWindowGone(QStringLiteral("PasswordWindow")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !Current()->isBusy(); }, QmlHarness::WorkPatience));
}

TEST_F(EndToEndScramble, EveryKeyOfTheMainWindowDoesWhatItsEntryDoes) {
    OpenShopWithPersonTickedAndPicked();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QmlHarness::Activate(main_);
        QTest::keyClick(main_, key, modifiers);
    };

    // Ctrl+N asks for a new database, Ctrl+E for another in place of Shop; Escape closes the
    // picker and nothing changes.
    const std::vector<std::pair<Qt::Key, QString>> pickers{
        {Qt::Key_N, QStringLiteral("The test or dev copy to scramble, never the live database")},
        {Qt::Key_E, QStringLiteral("The copy to scramble, in place of Shop")}};
    for (const auto& [key, heading] : pickers) {
        press(key, Qt::ControlModifier);
        QQuickWindow* picker = QmlHarness::WaitForWindow(QStringLiteral("PickDatabaseWindow"));
        ASSERT_NE(picker, nullptr) << key;
        EXPECT_EQ(picker->transientParent(), main_);
        EXPECT_EQ(QmlHarness::Find(picker, QStringLiteral("Heading"))->property("text").toString(), heading);
        if (key == Qt::Key_E) {
            EXPECT_EQ(QmlHarness::Find(picker, QStringLiteral("ServerBox"))->property("text").toString(), Server());
            QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(picker, QStringLiteral("app-e2e-change-database")));
        }
        QTest::keyClick(picker, Qt::Key_Escape);
        ASSERT_TRUE(QmlHarness::WaitForWindowGone(QStringLiteral("PickDatabaseWindow"))) << key;
    }
    EXPECT_EQ(Model()->Scrambles().size(), 1u);

    // Ctrl+O and Ctrl+Shift+S open the project file pickers; Escape closes them.
    const std::vector<std::pair<Qt::KeyboardModifiers, QString>> filePickers{
        {Qt::ControlModifier, QStringLiteral("Choose a SQL Obscuron project file")},
        {Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Save the SQL Obscuron project file")}};
    for (const auto& [modifiers, title] : filePickers) {
        press(modifiers & Qt::ShiftModifier ? Qt::Key_S : Qt::Key_O, modifiers);
        // Known by the title it shows; after the open picker, the save picker's own name box
        // holds the suggested name.
        ASSERT_NE(QmlHarness::WaitForPicker(main_, title), nullptr);
        if (modifiers & Qt::ShiftModifier) {
            ASSERT_NE(QmlHarness::WaitForPicker(main_, QStringLiteral("Shop.obscuron.json")), nullptr);
        }
        QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(
            main_, modifiers & Qt::ShiftModifier ? QStringLiteral("app-e2e-save-project") : QStringLiteral("app-e2e-open-project")));
        QTest::keyClick(main_, Qt::Key_Escape);
        ASSERT_TRUE(QmlHarness::WaitUntil([&] { return QmlHarness::FindShownText(main_, title) == nullptr; },
                                          "the picker to close"))
            << title.toStdString();
    }

    // F5 reads again.
    const auto catalogReads = [&] { return server->Statements().filter(QStringLiteral("sys.tables")).size(); };
    const qsizetype readsBefore = catalogReads();
    press(Qt::Key_F5);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return catalogReads() > readsBefore && !Current()->isBusy(); }, QmlHarness::WorkPatience));
    EXPECT_EQ(Current()->property("error").toString(), QString());

    // Ctrl+P previews the picked table.
    ASSERT_EQ(Current()->Preview(), nullptr);
    Pick(QStringLiteral("dbo.Person"));
    press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return Current()->Preview() != nullptr && !Current()->isBusy(); }, QmlHarness::WorkPatience));
    EXPECT_EQ(Current()->detailTab(), 1);

    // Ctrl+Shift+A shows the assistant and hides it again.
    QQuickItem* dock = QmlHarness::Find(main_, QStringLiteral("AssistantDock"));
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isVisible());
    press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return dock->isVisible(); }));
    EXPECT_TRUE(QmlHarness::Find(main_, QStringLiteral("AssistantToggle"))->property("checked").toBool());
    press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !dock->isVisible(); }));
    EXPECT_FALSE(QmlHarness::Find(main_, QStringLiteral("AssistantToggle"))->property("checked").toBool());

    // Delete on the list asks before it removes Shop from it: No keeps it, Yes removes it.
    for (const char* answer : {"NoButton", "YesButton"}) {
        ClickShop();
        press(Qt::Key_Delete);
        QQuickWindow* confirm = QmlHarness::WaitForWindow(QStringLiteral("ConfirmWindow"));
        ASSERT_NE(confirm, nullptr) << answer;
        EXPECT_EQ(QmlHarness::Find(confirm, QStringLiteral("QuestionText"))->property("text").toString(),
                  QStringLiteral("Remove Shop from the list?"));
        QmlHarness::Click(QmlHarness::Find(confirm, QString::fromLatin1(answer)));
        ASSERT_TRUE(QmlHarness::WaitForWindowGone(QStringLiteral("ConfirmWindow"))) << answer;
        QmlHarness::ProcessQueued();
        if (QString::fromLatin1(answer) == QStringLiteral("NoButton")) {
            EXPECT_EQ(Model()->Scrambles().size(), 1u);
        }
    }
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return Model()->Scrambles().empty(); }));
    EXPECT_TRUE(QmlHarness::Find(main_, QStringLiteral("EmptyState"))->isVisible());
}

TEST_F(EndToEndScramble, ClosingTheMainWindowDuringAScrambleIsRefusedAndAfterItTheWindowCloses) {
    Sql::SqlPasswords::Shared().Set(Server(), User, Password, false);
    const std::vector<Row> people = Rows(QStringLiteral("Person"));
    StartApp();
    ClickShop();
    AwaitRead();
    Tick(QStringLiteral("dbo.Person"));
    // The rows are written back slowly enough to try closing meanwhile.
    server->StallStatements(QRegularExpression(QStringLiteral("\\bUPDATE\\b"), QRegularExpression::CaseInsensitiveOption),
                            std::chrono::milliseconds(2500));
    ScrambleAfterTheTypedName();
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return Model()->isScrambling(); }));

    // File, Exit.
    QmlHarness::Click(QmlHarness::FindUnder(main_->contentItem(), [](QQuickItem* item) {
        return item->inherits("QQuickMenuBarItem") && item->property("text").toString() == QStringLiteral("&File");
    }));
    QQuickItem* exit = nullptr;
    ASSERT_TRUE(QmlHarness::WaitFor([&] {
        exit = QmlHarness::FindUnder(main_->contentItem(), [](QQuickItem* item) {
            return item->isVisible() && item->inherits("QQuickMenuItem") && item->property("text").toString() == QStringLiteral("Exit");
        });
        return exit != nullptr;
    }));
    ASSERT_TRUE(QmlHarness::WaitUntilStill(exit));
    QmlHarness::Click(exit);
    QmlHarness::ProcessQueued();
    EXPECT_TRUE(main_->isVisible());
    EXPECT_TRUE(Model()->isScrambling());
    EXPECT_EQ(QmlHarness::Find(main_, QStringLiteral("MessageText"))->property("text").toString(),
              QStringLiteral("Wait for the scramble to finish before closing."));

    // The close box: the window system's close event.
    Model()->SetMessage(std::nullopt);
    ASSERT_EQ(QmlHarness::Find(main_, QStringLiteral("MessageText"))->property("text").toString(), QString());
    main_->close();
    QmlHarness::ProcessQueued();
    EXPECT_TRUE(main_->isVisible());
    EXPECT_TRUE(Model()->isScrambling());
    EXPECT_EQ(QmlHarness::Find(main_, QStringLiteral("MessageText"))->property("text").toString(),
              QStringLiteral("Wait for the scramble to finish before closing."));
    EXPECT_FALSE(QmlHarness::Find(main_, QStringLiteral("ScrambleList"))->isEnabled());
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main_, QStringLiteral("app-e2e-close-refused")));

    server->ClearFaults();
    AwaitScrambled();
    EXPECT_NE(Rows(QStringLiteral("Person")), people);
    main_->close();
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return !main_->isVisible(); }));
}

}  // namespace

namespace {

// Waits until the preview of the picked table is on its tab, drawn.
void AwaitPreviewShown(QQuickWindow* main, ScrambleViewModel* model) {
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return model->Preview() != nullptr && !model->isBusy(); }, QmlHarness::WorkPatience));
    ASSERT_EQ(model->detailTab(), 1);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return QmlHarness::Find(main, QStringLiteral("ChangedCell")) != nullptr; }));
    ASSERT_TRUE(QmlHarness::WaitForFrame(main));
}

// Every control bound to a command, in the main window with the scramble view and the docked
// assistant, in the picker and in the confirmation, is enabled only while its command can execute:
// at rest, while a preview reads (Cancel on show), and in the windows the commands open.
TEST_F(EndToEndScramble, EveryControlOfEveryWindowActsOnlyWhenItsCommandCan) {
    OpenShopWithPersonTickedAndPicked();
    Model()->setShowAssistant(true);
    const auto walk = [](QQuickWindow* window, const QStringList& bound) {
        ASSERT_TRUE(QmlHarness::WaitForFrame(window));
        const Tarvelin::Desktop::Testing::CommandBindings found = Tarvelin::Desktop::Testing::WalkCommandBindings(window);
        for (const QString& name : bound) EXPECT_TRUE(found.bound.contains(name)) << name.toStdString();
        EXPECT_EQ(found.faults, QStringList());
    };
    const QStringList mainBound{"NewScrambleButton", "ReadButton", "ReadCancelButton", "PreviewButton",
                                "ScrambleButton", "ResetColumnsButton", "PreviewTabButton", "AssistantToggle",
                                "AskButton", "ClearButton", "ShortcutMenuItem \"Read again\""};
    walk(main_, mainBound);
    EXPECT_TRUE(QmlHarness::Find(main_, QStringLiteral("ReadButton"))->isEnabled());

    // A preview runs until its worker: what would replace its schema waits, and Cancel shows.
    Current()->previewCommand()->execute();
    ASSERT_TRUE(Current()->isBusy());
    walk(main_, mainBound);
    EXPECT_FALSE(QmlHarness::Find(main_, QStringLiteral("ReadButton"))->isEnabled());
    EXPECT_TRUE(QmlHarness::Find(main_, QStringLiteral("ReadCancelButton"))->isVisible());
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !Current()->isBusy(); }, QmlHarness::WorkPatience));
    walk(main_, mainBound);

    // The picker of Change database... and the confirmation of Scramble...
    Model()->changeDatabaseCommand()->execute();
    QQuickWindow* picker = QmlHarness::WaitForWindow(QStringLiteral("PickDatabaseWindow"));
    ASSERT_NE(picker, nullptr);
    walk(picker, {"ListButton", "PickButton"});
    QTest::keyClick(picker, Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::WaitForWindowGone(QStringLiteral("PickDatabaseWindow")));

    QmlHarness::Click(QmlHarness::Find(main_, QStringLiteral("ScrambleButton")));
    QQuickWindow* confirm = QmlHarness::WaitForWindow(QStringLiteral("ScrambleWindow"));
    ASSERT_NE(confirm, nullptr);
    walk(confirm, {});
    QTest::keyClick(confirm, Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::WaitForWindowGone(QStringLiteral("ScrambleWindow")));
}

}  // namespace

TEST_F(EndToEndScramble, ReadingAgainWithThePreviewOnShowKeepsTheWindowAndAScrambleShowsItsOutcome) {
    OpenShopWithPersonTickedAndPicked();
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return Current()->CanPreview(); }));

    // The read again button, then F5, each while the Preview tab is on show.
    const std::function<void()> readByButton = [&] {
        QmlHarness::Click(QmlHarness::Find(main_, QStringLiteral("ReadButton")));
    };
    const std::function<void()> readByKey = [&] {
        QmlHarness::Activate(main_);
        QTest::keyClick(main_, Qt::Key_F5);
    };
    for (const auto& readAgain : {readByButton, readByKey}) {
        QmlHarness::Click(QmlHarness::Find(main_, QStringLiteral("PreviewButton")));
        AwaitPreviewShown(main_, Current());
        // Heard as it starts: a read of three tables can be over before a poll would see it busy.
        bool reading = false;
        const QMetaObject::Connection heard = QObject::connect(
            Current(), &ViewModels::ScrambleViewModel::isBusyChanged, [&] { reading = reading || Current()->isBusy(); });
        readAgain();
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return reading; }));
        QObject::disconnect(heard);
        AwaitRead();
        // The re-read keeps the picked table and the tab; the dropped preview leaves it empty.
        ASSERT_NE(Current()->SelectedTable(), nullptr);
        EXPECT_EQ(Current()->SelectedTable()->Name(), QStringLiteral("dbo.Person"));
        EXPECT_EQ(Current()->detailTab(), 1);
        EXPECT_EQ(Current()->Preview(), nullptr);
        EXPECT_TRUE(QmlHarness::Find(main_, QStringLiteral("PreviewGrid"))->isVisible());
    }

    // A scramble with the read after it, started with the preview on show: the outcome shows.
    QmlHarness::Click(QmlHarness::Find(main_, QStringLiteral("PreviewButton")));
    AwaitPreviewShown(main_, Current());
    const std::vector<Row> people = Rows(QStringLiteral("Person"));
    ScrambleAfterTheTypedName();
    AwaitScrambled();
    EXPECT_NE(Rows(QStringLiteral("Person")), people);
    const QString outcome = Current()->property("message").toString();
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("Scrambled Shop: "))) << outcome.toStdString();
    EXPECT_FALSE(outcome.endsWith(QStringLiteral("Read the database again to see it now."))) << outcome.toStdString();
    EXPECT_TRUE(QmlHarness::WaitFor([&] {
        return QmlHarness::Find(main_, QStringLiteral("MessageText"))->property("text").toString() == outcome;
    }));

    // And a read after that one, with a new preview on show.
    QmlHarness::Click(QmlHarness::Find(main_, QStringLiteral("PreviewButton")));
    AwaitPreviewShown(main_, Current());
    readByKey();
    AwaitRead();
    EXPECT_TRUE(main_->isVisible());
}
