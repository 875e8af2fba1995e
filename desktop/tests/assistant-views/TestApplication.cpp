// Every test of this executable has a Qt GUI application object (offscreen unless told; coroutines
// resume through its event loop, rich text needs fonts) and an XDG data home in a temporary folder.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

class ShellEnvironment : public testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home_->isValid());
        ::setenv("XDG_DATA_HOME", home_->path().toLocal8Bit().constData(), 1);
        ::unsetenv("TARVELIN_DIAGNOSTICS");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "tarvelin-assistant-views-tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override {
        application_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QGuiApplication> application_;
};

[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ShellEnvironment);

}  // namespace
