#pragma once

// The whole application in this process on a real display, started over an application folder of
// its own (so no other test's list or keys are seen), with the stand-in's Shop filled in.
#include "QmlHarness.h"
#include "integration/WorkflowFixture.h"

#include "Tarvelin.Obscuron.Desktop/App/App.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "core/TarvelinPaths.h"
#include "sql/SqlPasswords.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace Tarvelin::Obscuron::Desktop::Testing {

class EndToEndFixture : public WorkflowFixture {
protected:
    using Harness = Tarvelin::Desktop::Testing::QmlHarness;

    void SetUp() override {
        WorkflowFixture::SetUp();
        ASSERT_TRUE(home_.isValid());
        previousData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        FillShop(20);
    }

    void TearDown() override {
        app_.reset();
        QCoreApplication::processEvents();
        qputenv("XDG_DATA_HOME", previousData_);
        WorkflowFixture::TearDown();
    }

    // The application folder of this test.
    static QString AppFile(const QString& name) { return QDir(Core::TarvelinPaths::AppDataFolder()).filePath(name); }

    // Puts Shop on the application's list, as an earlier run left it, with its password known to
    // this run; call before Start.
    void ListShop() {
        QDir().mkpath(Core::TarvelinPaths::AppDataFolder());
        Services::ScrambleStore(AppFile(QStringLiteral("obscuron-desktop.json"))).Save(Services::SavedScramble(Target()));
        Sql::SqlPasswords::Shared().Set(Server(), User, Password, false);
    }

    // Starts the application and shows its main window, active; with a provider, the assistant
    // asks that one.
    void Start(std::shared_ptr<Assistant::IAssistantProvider> assistantProvider = nullptr) {
        app_ = std::make_unique<App>(&Harness::Engine(), std::move(assistantProvider));
        ASSERT_TRUE(app_->OnFrameworkInitializationCompleted());
        main_ = app_->MainWindow();
        ASSERT_TRUE(Harness::ShowAndWait(main_));
        Harness::Activate(main_);
    }

    ViewModels::MainViewModel& Model() const { return *app_->Main(); }

    // Clicks Shop in the list and waits until it has been read.
    bool SelectAndReadShop() {
        QQuickItem* list = Harness::Find(main_, QStringLiteral("ScrambleList"));
        if (!list) return false;
        Harness::WaitFor([&] { return list->property("count").toInt() > 0; });
        QQuickItem* first = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        if (!first) return false;
        Harness::Click(first);
        return Harness::WaitFor([&] { return Model().Current() && !Model().Current()->isBusy() &&
                                             !Model().Current()->Tables().empty(); }, 15000);
    }

    // The shown top-level window of that name, made active; null after ten seconds.
    static QQuickWindow* Shown(const QString& name) {
        QQuickWindow* window = nullptr;
        Harness::WaitFor([&] { return (window = Harness::VisibleWindowNamed(name)) != nullptr; }, 10000);
        if (window) {
            Harness::ShowAndWait(window);
            Harness::Activate(window);
        }
        return window;
    }

    static void TypeInto(QQuickWindow* window, const QString& box, const QString& text) {
        QMetaObject::invokeMethod(Harness::Find(window, box), "forceActiveFocus");
        Harness::Type(window, text);
    }

    // The first shown item in the window for which the test holds, or null. Lists keep hidden
    // rows and dialogs keep unnamed buttons, so a name alone does not tell.
    static QQuickItem* FindShown(QQuickWindow* window, const std::function<bool(QQuickItem*)>& test) {
        QSet<QObject*> seen;
        const std::function<QQuickItem*(QObject*)> walk = [&](QObject* object) -> QQuickItem* {
            if (!object || seen.contains(object)) return nullptr;
            seen.insert(object);
            auto* item = qobject_cast<QQuickItem*>(object);
            if (item && item->isVisible() && test(item)) return item;
            for (QObject* child : object->children()) {
                if (QQuickItem* found = walk(child)) return found;
            }
            if (item) {
                for (QQuickItem* child : item->childItems()) {
                    if (QQuickItem* found = walk(child)) return found;
                }
            }
            return nullptr;
        };
        if (QQuickItem* found = walk(window->contentItem())) return found;
        return walk(window);
    }

    static QQuickItem* ShownNamed(QQuickWindow* window, const QString& objectName) {
        return FindShown(window, [&](QQuickItem* item) { return item->objectName() == objectName; });
    }

    // A shown button with this text, such as the unnamed buttons of Qt's file picker.
    static QQuickItem* ButtonNamed(QQuickWindow* window, const QString& text) {
        return FindShown(window, [&](QQuickItem* item) {
            return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
        });
    }

    // Types the question into the assistant panel's box of the window and clicks Ask, once the
    // box holds it and Ask is on; a window manager may still be handing the keys back after a
    // menu or window closed, so the window is made active first.
    static void AskTheAssistant(QQuickWindow* window, const QString& question) {
        QQuickItem* box = ShownNamed(window, QStringLiteral("QuestionBox"));
        ASSERT_NE(box, nullptr);
        Harness::Activate(window);
        Harness::Click(box);
        ASSERT_TRUE(Harness::WaitFor([&] { return box->hasActiveFocus(); }));
        Harness::Type(window, question);
        ASSERT_TRUE(Harness::WaitFor([&] { return box->property("text").toString() == question; }));
        QQuickItem* ask = ShownNamed(window, QStringLiteral("AskButton"));
        ASSERT_NE(ask, nullptr);
        ASSERT_TRUE(Harness::WaitFor([&] { return ask->isEnabled(); }));
        Harness::Click(ask);
    }

    static void Chord(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        Harness::Activate(window);
        QTest::keyClick(window, key, modifiers);
    }

    QTemporaryDir home_;
    QByteArray previousData_;
    std::unique_ptr<App> app_;
    QQuickWindow* main_ = nullptr;
};

}  // namespace Tarvelin::Obscuron::Desktop::Testing
