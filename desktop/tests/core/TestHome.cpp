// Every test of this executable runs with the XDG data home in a temporary folder, so nothing
// is written into the real user's application folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

class TemporaryDataHome : public testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        ::setenv("XDG_DATA_HOME", dir_->path().toLocal8Bit().constData(), 1);
        ::unsetenv("TARVELIN_DIAGNOSTICS");
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

[[maybe_unused]] testing::Environment* const kHome = testing::AddGlobalTestEnvironment(new TemporaryDataHome);

}  // namespace
