// Every test of an executable that lists this file has a Qt application object (coroutines resume
// through its event loop) and an XDG data home in a temporary folder, so nothing reaches the real
// user's files. TARVELIN_TEST_GUI_APPLICATION makes it a GUI application, offscreen unless told
// (rich text needs fonts).
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#ifdef TARVELIN_TEST_GUI_APPLICATION
#include <QGuiApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdlib>
#include <memory>

namespace {

#ifdef TARVELIN_TEST_GUI_APPLICATION
using TestApplicationType = QGuiApplication;
#else
using TestApplicationType = QCoreApplication;
#endif

class TestApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home_->isValid());
        ::setenv("XDG_DATA_HOME", home_->path().toLocal8Bit().constData(), 1);
        ::unsetenv("TARVELIN_DIAGNOSTICS");
#ifdef TARVELIN_TEST_GUI_APPLICATION
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
        static int argc = 1;
        static char name[] = "tarvelin-tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<TestApplicationType>(argc, argv);
        // Counts on the screen follow the user's culture; the tests fix one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override {
        application_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<TestApplicationType> application_;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new TestApplicationEnvironment);

}  // namespace
