#pragma once

#include <QObject>
#include <QString>

namespace Tarvelin::Assistant {

// The rules of the assistant dock: its width (dragged, kept in assistant-dock.txt, held to what
// the window leaves) and whether the conversation is popped out into a window of its own.
//
// The dock opens at the remembered width, giving way to the room the window's content needs (its
// reserve) down to its least width. A drag is the user's own choice: it follows the pointer up to
// the window's width minus 360, whatever the content needs, and holds until the dock next opens.
class AssistantDockModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double width READ width NOTIFY widthChanged)
    Q_PROPERTY(bool poppedOut READ poppedOut NOTIFY poppedOutChanged)
    // The room the window's own content needs beside the dock; at least WindowReserve counts.
    Q_PROPERTY(double reserve READ reserve WRITE setReserve NOTIFY reserveChanged)

public:
    static constexpr double DefaultWidth = 400;
    static constexpr double MinimumWidth = 300;
    // What the window keeps for its own content beside the dock.
    static constexpr double WindowReserve = 360;

    // Over the width file in the application folder.
    explicit AssistantDockModel(QObject* parent = nullptr);
    // Over the width file at the path.
    explicit AssistantDockModel(QString path, QObject* parent = nullptr);

    double width() const { return width_; }
    bool poppedOut() const { return poppedOut_; }
    double reserve() const { return reserve_; }
    // The content needs other room: while the dock gives way, it does so, or takes back the width
    // the user chose, at once; the saved width stays as it is.
    void setReserve(double reserve);
    // Whether the shown width gives way to the content's reserve (from opening until a drag).
    bool yielding() const { return yielding_; }
    const QString& Path() const { return path_; }

    // The remembered width: the file's text trimmed, read as an invariant number; a finite number
    // of at least 300, else 400 (no file, not a number, too small, unreadable).
    static double Load(const QString& path);
    // The width rounded to a whole number (halves to even), written atomically; failures are
    // ignored.
    static void Save(const QString& path, double width);
    // The width held between 300 and what the window leaves (its width minus the reserve, or
    // minus 360 when the reserve is smaller; at least 300); a window width of 0 or less means none
    // is known and only the lower limit holds.
    static double Clamp(double width, double windowWidth, double reserve = WindowReserve);
    static QString FilePath();

    // The dock is shown (its window opened, or the user showed it): at the remembered width,
    // giving way to the content's reserve.
    Q_INVOKABLE void open(double windowWidth);
    // The window's width is known or changed: the dock keeps to what it leaves, and to the
    // content's reserve while it gives way.
    Q_INVOKABLE void fit(double windowWidth);
    // A drag of the handle: the distance from where it started (left is negative, and widens). It
    // stops at 300 and at the window's width minus 360; from then on the dragged width holds
    // against the content's reserve until the dock opens again.
    Q_INVOKABLE void beginDrag();
    Q_INVOKABLE void dragBy(double distance, double windowWidth);
    // The drag ended: the width is saved when the drag changed it.
    Q_INVOKABLE void endDrag();
    // The conversation goes to its own window: the width is remembered and the dock takes none.
    Q_INVOKABLE void popOut();
    // The window closed: the dock opens again at the remembered width; nothing is written.
    Q_INVOKABLE void dockBack();

signals:
    void widthChanged();
    void poppedOutChanged();
    void reserveChanged();

private:
    void SetWidth(double width);
    // The width on show: the chosen one held to the window, and to the reserve while yielding.
    double Shown() const;

    QString path_;
    // The width the user chose (file or drag); the shown width is it held to the window.
    double preferred_;
    double width_;
    double windowWidth_ = 0;
    double reserve_ = WindowReserve;
    double dragStart_ = 0;
    double preferredAtStart_ = 0;
    bool yieldingAtStart_ = true;
    bool yielding_ = true;
    bool poppedOut_ = false;
};

}  // namespace Tarvelin::Assistant
