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
        if (!Harness::WaitUntil([&] { return list->property("count").toInt() > 0; }, "the list of scrambles to fill")) return false;
        QQuickItem* first = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        if (!first) return false;
        Harness::Click(first);
        return Harness::WaitUntil([&] { return Model().Current() && !Model().Current()->isBusy() &&
                                               !Model().Current()->Tables().empty(); }, "Shop to be read", Harness::WorkPatience);
    }

    // Types the question into the assistant panel's box of the window and clicks Ask, once the
    // box holds it and Ask is on; a window manager may still be handing the keys back after a
    // menu or window closed, so the window is made active first.
    static void AskTheAssistant(QQuickWindow* window, const QString& question) {
        QQuickItem* box = Harness::FindShownNamed(window, QStringLiteral("QuestionBox"));
        ASSERT_NE(box, nullptr);
        Harness::Activate(window);
        Harness::Click(box);
        ASSERT_TRUE(Harness::WaitFor([&] { return box->hasActiveFocus(); }));
        Harness::Type(window, question);
        ASSERT_TRUE(Harness::WaitFor([&] { return box->property("text").toString() == question; }));
        QQuickItem* ask = Harness::FindShownNamed(window, QStringLiteral("AskButton"));
        ASSERT_NE(ask, nullptr);
        ASSERT_TRUE(Harness::WaitFor([&] { return ask->isEnabled(); }));
        Harness::Click(ask);
    }

    QTemporaryDir home_;
    QByteArray previousData_;
    std::unique_ptr<App> app_;
    QQuickWindow* main_ = nullptr;
};

}  // namespace Tarvelin::Obscuron::Desktop::Testing
