// Every test of this executable has a Qt application object (coroutines resume through its
// event loop) and an XDG data home in a temporary folder, so nothing reaches the real user's files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

class AppEnvironment : public testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home_->isValid());
        ::setenv("XDG_DATA_HOME", home_->path().toLocal8Bit().constData(), 1);
        ::unsetenv("TARVELIN_DIAGNOSTICS");
        static int argc = 1;
        static char name[] = "tarvelin-app-tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QCoreApplication>(argc, argv);
        // Counts on the screen follow the user's culture; the tests fix one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override {
        application_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QCoreApplication> application_;
};

[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
