#include "WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

const char* const kScrollAreaName = "clientScrollArea";

// Room for a window manager's frame where no frame has been seen yet: a title
// bar and thin borders.
const QMargins kFrameAllowance(4, 32, 4, 4);

QMargins KnownFrame(const QWidget* window)
{
    if (const QWindow* handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    // The program's windows share one window manager, and so one frame.
    for (const QWindow* other : QGuiApplication::topLevelWindows())
        if (other->isVisible() && !other->frameMargins().isNull())
            return other->frameMargins();
    // Platforms without a window manager draw no frame.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return {};
    return kFrameAllowance;
}

QScrollArea* ClientArea(const QWidget* window)
{
    return window->findChild<QScrollArea*>(QLatin1String(kScrollAreaName), Qt::FindDirectChildrenOnly);
}

QSize DesignSize(const QWidget* window)
{
    const QScrollArea* area = ClientArea(window);
    if (!area || !area->widget())
        return window->size();
    QSize size = area->widget()->size();
    if (window->layout() && window->layout()->menuBar())
        size.rheight() += window->layout()->menuBar()->sizeHint().height();
    return size;
}

} // namespace

WindowFit FitWindow(QSize design, QMargins frame, QRect available, int scrollBarExtent)
{
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    if (design.width() <= room.width() && design.height() <= room.height()) {
        const QSize framed = design.grownBy(frame);
        return {QPoint(available.x() + (available.width() - framed.width()) / 2,
                       available.y() + (available.height() - framed.height()) / 2),
                design, false};
    }
    // A scroll bar along one side takes room from the other, which may then
    // need a bar of its own.
    bool horizontal = design.width() > room.width();
    bool vertical = design.height() > room.height();
    QSize size = design;
    if (horizontal)
        size.rheight() += scrollBarExtent;
    if (vertical)
        size.rwidth() += scrollBarExtent;
    if (!vertical && size.height() > room.height()) {
        vertical = true;
        size.rwidth() += scrollBarExtent;
    }
    if (!horizontal && size.width() > room.width())
        size.rheight() += scrollBarExtent;
    size = size.boundedTo(room).expandedTo(QSize(1, 1));
    return {available.topLeft(), size, true};
}

void SetScrollableClient(QWidget* window, QWidget* client, QMenuBar* menuBar)
{
    client->setFixedSize(client->size());
    auto* area = new QScrollArea(window);
    area->setObjectName(QLatin1String(kScrollAreaName));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setWidget(client);
    // The area is no stop of its own for Tab: the keys go to the controls, and
    // the view follows the focus wherever the focus goes.
    area->setFocusPolicy(Qt::NoFocus);
    // Once the focus has settled: a window that is being shown gets its scroll
    // ranges only then.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (!now || !area->widget() || !area->widget()->isAncestorOf(now))
            return;
        QTimer::singleShot(0, area, [area, focused = QPointer<QWidget>(now)] {
            // The whole control, not only its text cursor as ensureWidgetVisible does.
            if (!focused || !focused->hasFocus() || !area->widget())
                return;
            const QRect rect(focused->mapTo(area->widget(), QPoint(0, 0)), focused->size());
            area->ensureVisible(rect.center().x(), rect.center().y(), rect.width() / 2 + 8,
                                rect.height() / 2 + 8);
        });
    });
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (menuBar)
        layout->setMenuBar(menuBar);
    layout->addWidget(area);
}

void FitToScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const WindowFit fit = FitWindow(DesignSize(window), KnownFrame(window), screen->availableGeometry(),
                                    window->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    window->setFixedSize(fit.size);
    window->move(fit.framePosition);
    if (window->layout())
        window->layout()->activate();  // the menu bar and the area take their places now
}

void KeepOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (screen && !screen->availableGeometry().contains(window->frameGeometry()))
        FitToScreen(window);
}

} // namespace platform
