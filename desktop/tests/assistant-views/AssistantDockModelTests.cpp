#include "assistant-views/AssistantDockModel.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

namespace Tarvelin::Assistant {
namespace {

class AssistantDockModelTest : public testing::Test {
protected:
    QString Path() const { return dir_.filePath(QStringLiteral("assistant-dock.txt")); }
    void Write(const QByteArray& text) {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray Read() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }
    QTemporaryDir dir_;
};

TEST_F(AssistantDockModelTest, ReadsTheWidthFileAsAFiniteNumberOfAtLeast300) {
    struct Case {
        QByteArray text;
        double width;
    };
    const double huge = 1e300;
    const std::vector<Case> cases = {
        {"", 400},
        {"abc", 400},
        {"-5", 400},
        {"299", 400},
        {"299.99", 400},
        {"300", 300},
        {" 420\r\n", 420},
        {"412.5", 412.5},
        {"Infinity", 400},
        {"-Infinity", 400},
        {"NaN", 400},
        {"1e400", 400},
        {"1e300", huge},
        {"1,000", 400},
    };
    for (const Case& c : cases) {
        Write(c.text);
        EXPECT_EQ(AssistantDockModel::Load(Path()), c.width) << c.text.toStdString();
    }
    ASSERT_TRUE(QFile::remove(Path()));
    EXPECT_EQ(AssistantDockModel::Load(Path()), 400);
}

TEST_F(AssistantDockModelTest, AHugeWidthIsHeldToTheWindowOnceItsWidthIsKnown) {
    Write("1e300");
    AssistantDockModel dock(Path());
    dock.fit(1000);
    EXPECT_EQ(dock.width(), 640);
    // The file is left as it was until the user drags.
    EXPECT_EQ(Read(), QByteArray("1e300"));
}

TEST_F(AssistantDockModelTest, SavesTheWidthRoundedHalfToEven) {
    struct Case {
        double width;
        QByteArray text;
    };
    for (const Case& c : std::vector<Case>{{412.5, "412"}, {413.5, "414"}, {420.4, "420"}, {300, "300"}}) {
        AssistantDockModel::Save(Path(), c.width);
        EXPECT_EQ(Read(), c.text) << c.width;
    }
    // A path that cannot be written is ignored.
    AssistantDockModel::Save(dir_.filePath(QStringLiteral("assistant-dock.txt/inside")), 500);
}

TEST_F(AssistantDockModelTest, DragStopsAtTheWindowsLimitsAndSavesWhenItEnds) {
    AssistantDockModel dock(Path());
    dock.fit(1000);
    EXPECT_EQ(dock.width(), 400);
    dock.beginDrag();
    dock.dragBy(-500, 1000);  // left widens
    EXPECT_EQ(dock.width(), 640);
    dock.dragBy(-100, 1000);
    EXPECT_EQ(dock.width(), 500);
    dock.dragBy(300, 1000);
    EXPECT_EQ(dock.width(), 300);
    EXPECT_EQ(Read(), QByteArray("(none)"));
    dock.dragBy(-12.5, 1000);
    dock.endDrag();
    EXPECT_EQ(Read(), QByteArray("412"));

    // In a window narrower than 660 the dock stays 300 whichever way it goes.
    dock.fit(600);
    EXPECT_EQ(dock.width(), 300);
    dock.beginDrag();
    dock.dragBy(-200, 600);
    EXPECT_EQ(dock.width(), 300);
    // Outside a window only the lower limit holds.
    EXPECT_EQ(AssistantDockModel::Clamp(5000, 0), 5000);
    EXPECT_EQ(AssistantDockModel::Clamp(100, 0), 300);
}

// The window's content needs 980: in a window of 1280 the dock gives way to 300, and takes back
// the width the user chose once there is room, without writing it.
TEST_F(AssistantDockModelTest, TheDockGivesWayToTheContentsReserveAndKeepsTheSavedWidth) {
    Write("450");
    AssistantDockModel dock(Path());
    dock.fit(1280);
    EXPECT_EQ(dock.width(), 450);
    QSignalSpy widths(&dock, &AssistantDockModel::widthChanged);
    dock.setReserve(980);
    EXPECT_EQ(dock.width(), 300);
    EXPECT_EQ(widths.count(), 1);
    struct Case {
        double window;
        double width;
    };
    for (const Case& c : std::vector<Case>{{1200, 300}, {1300, 320}, {1430, 450}, {2000, 450}, {1280, 300}}) {
        dock.fit(c.window);
        EXPECT_EQ(dock.width(), c.width) << c.window;
    }
    // A reserve under 360 leaves the window's own limit.
    dock.setReserve(100);
    dock.fit(700);
    EXPECT_EQ(dock.width(), 340);
    dock.setReserve(980);
    dock.fit(1280);
    EXPECT_EQ(Read(), QByteArray("450"));

    // A press that moves nothing keeps the saved width, and the dock still gives way.
    dock.beginDrag();
    dock.endDrag();
    EXPECT_TRUE(dock.yielding());
    dock.beginDrag();
    dock.dragBy(-30, 1280);
    dock.dragBy(0, 1280);
    dock.endDrag();
    EXPECT_TRUE(dock.yielding());
    EXPECT_EQ(Read(), QByteArray("450"));
    dock.popOut();
    dock.dockBack();
    EXPECT_EQ(dock.width(), 300);
    EXPECT_EQ(Read(), QByteArray("450"));
}

// The user's drag is theirs: it widens the dock that gave way, up to the window's width minus 360
// whatever the content needs, is saved, and holds as the window changes; the next opening gives
// way again.
TEST_F(AssistantDockModelTest, ADragWidensTheDockThatGaveWayUpToTheWindowLessItsLimitAndHoldsUntilItOpensAgain) {
    Write("450");
    AssistantDockModel dock(Path());
    dock.setReserve(980);
    dock.open(1280);
    EXPECT_EQ(dock.width(), 300);
    dock.beginDrag();
    dock.dragBy(-120, 1280);
    EXPECT_EQ(dock.width(), 420);
    dock.dragBy(-619, 1280);
    EXPECT_EQ(dock.width(), 919);
    dock.dragBy(-621, 1280);  // just past the limit
    EXPECT_EQ(dock.width(), 920);
    dock.dragBy(-5000, 1280);
    EXPECT_EQ(dock.width(), 920);
    dock.endDrag();
    EXPECT_FALSE(dock.yielding());
    EXPECT_EQ(Read(), QByteArray("920"));

    struct Case {
        double window;
        double width;
    };
    // Held to the window's own limit only, and back to the dragged width when the window grows.
    for (const Case& c : std::vector<Case>{{1300, 920}, {1200, 840}, {1040, 680}, {600, 300}, {1280, 920}}) {
        dock.fit(c.window);
        EXPECT_EQ(dock.width(), c.width) << c.window;
    }
    dock.setReserve(1100);
    EXPECT_EQ(dock.width(), 920);

    // Dragging right stops at the least width, and is saved.
    dock.beginDrag();
    dock.dragBy(619, 1280);
    EXPECT_EQ(dock.width(), 301);
    dock.dragBy(621, 1280);
    EXPECT_EQ(dock.width(), 300);
    dock.endDrag();
    EXPECT_EQ(Read(), QByteArray("300"));
    dock.beginDrag();
    dock.dragBy(-400, 1280);
    dock.endDrag();
    EXPECT_EQ(Read(), QByteArray("700"));

    // Opening again, and docking back, give way to the content; the saved width stays.
    dock.open(1280);
    EXPECT_TRUE(dock.yielding());
    EXPECT_EQ(dock.width(), 300);
    dock.fit(1800);
    EXPECT_EQ(dock.width(), 700);
    dock.beginDrag();
    dock.dragBy(-100, 1800);
    dock.endDrag();
    EXPECT_EQ(dock.width(), 800);
    dock.fit(1280);
    EXPECT_EQ(dock.width(), 800);
    dock.popOut();
    dock.dockBack();
    EXPECT_EQ(dock.width(), 300);
    EXPECT_EQ(Read(), QByteArray("800"));
}

TEST_F(AssistantDockModelTest, PopOutTakesNoWidthAndDockingBackRestoresItWithoutWriting) {
    Write("450");
    AssistantDockModel dock(Path());
    dock.fit(1200);
    QSignalSpy popped(&dock, &AssistantDockModel::poppedOutChanged);
    dock.popOut();
    EXPECT_TRUE(dock.poppedOut());
    EXPECT_EQ(dock.width(), 0);
    dock.popOut();
    EXPECT_EQ(popped.count(), 1);
    dock.dockBack();
    EXPECT_FALSE(dock.poppedOut());
    EXPECT_EQ(dock.width(), 450);
    EXPECT_EQ(Read(), QByteArray("450"));
}

}  // namespace
}  // namespace Tarvelin::Assistant
