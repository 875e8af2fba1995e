/*
 * Checks that ClipboardWriter puts text on the clipboard unchanged with a mark for password
 * managers, and refuses to write from another thread. Each test writes through the writer and
 * reads back through Qt's own QClipboard, which needs a GUI application, so the suite sets one up
 * before its first test.
 */
#include "core/Clipboard/ClipboardWriter.h"
#include "core/Clipboard/SystemClipboard.h"

#include "base/Error.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Core::Clipboard;

namespace {

class ClipboardTest : public testing::Test {
protected:
    // One GUI application on the offscreen platform for this suite, unless one exists already.
    static void SetUpTestSuite() {
        // An application made elsewhere stays its maker's: ownApplication_ remains null, and the
        // teardown then deletes nothing.
        if (QCoreApplication::instance()) return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QGuiApplication keeps references to argc and argv for its whole life,
        // which outlasts this function.
        static int argc = 1;
        static char name[] = "tarvelin-core-tests";
        static char* argv[] = {name, nullptr};
        ownApplication_ = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete ownApplication_;
        ownApplication_ = nullptr;
    }
    static QClipboard* Clipboard() { return QGuiApplication::clipboard(); }

    static inline QGuiApplication* ownApplication_ = nullptr;
};

TEST_F(ClipboardTest, TextArrivesUnchangedAndMarkedSecret) {
    // An existing application may be a plain QCoreApplication, which has no clipboard; stop here
    // rather than fail further on.
    ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("line one\r\nline two\nline three\r"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80 and \xE2\x82\xAC"),
        QString(),
    };
    for (const QString& text : texts) {
        EXPECT_TRUE(ClipboardWriter::SetText(text));
        const QMimeData* data = Clipboard()->mimeData(QClipboard::Clipboard);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text().toStdString(), text.toStdString());
        // Counts UTF-16 units, so the emoji is two.
        EXPECT_EQ(data->text().size(), text.size());
        EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    }
}

TEST_F(ClipboardTest, OffTheUiThreadIsRefusedAndChangesNothing) {
    ClipboardWriter::SetText(QStringLiteral("before"));
    bool refused = false;
    std::thread worker([&] {
        try {
            ClipboardWriter::SetText(QStringLiteral("from a worker"));
        } catch (const InvalidOperationError&) {
            // Caught inside the thread, as an exception leaving a thread's function ends the
            // process. The join below orders this write before the read.
            refused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(Clipboard()->text(), QStringLiteral("before"));
}

}  // namespace
