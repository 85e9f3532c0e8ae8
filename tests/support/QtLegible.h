#pragma once
// What a reader of a window needs, whatever fonts the machine has: text in a
// fixed-pitch font keeps its columns, and a caption fits the control it is on.

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <cmath>

namespace testsupport {

// Whether every character a report uses, narrow and wide, umlauts and signs,
// takes one and the same advance in `font`: the columns of a report stay
// aligned. (QFontInfo::fixedPitch() alone trusts what the font says of itself.)
inline bool KeepsColumns(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const QString sample = QStringLiteral("iW0 .,:;%=-+|lmMäöüßÄ()[]<>1_");
    const qreal advance = metrics.horizontalAdvance(sample.at(0));
    if (advance <= 0)
        return false;
    for (const QChar ch : sample)
        if (std::abs(metrics.horizontalAdvance(ch) - advance) > 1e-3)
            return false;
    return std::abs(metrics.horizontalAdvance(sample) - advance * sample.size()) < 0.5;
}

// Why `widget`'s caption is cut off, or an empty text when it fits: the whole
// caption, in the widget's own font, fits within its contents, and the widget
// shows within its parent.
inline QString CutOff(const QWidget* widget, const QString& caption)
{
    const QFontMetrics metrics(widget->font());
    QString text = caption;
    text.remove(QLatin1Char('&'));
    QRect room = widget->contentsRect();
    // A push button's label has the room within its frame.
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = caption;
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    const QString name = widget->objectName() + QStringLiteral(" \"") + caption + QStringLiteral("\": ");
    if (metrics.horizontalAdvance(text) > room.width())
        return name + QStringLiteral("%1 px wide in %2").arg(metrics.horizontalAdvance(text)).arg(room.width());
    if (metrics.height() > room.height())
        return name + QStringLiteral("%1 px high in %2").arg(metrics.height()).arg(room.height());
    if (const QWidget* parent = widget->parentWidget();
        parent && !parent->rect().contains(QRect(widget->mapToParent(QPoint(0, 0)), widget->size())))
        return name + QStringLiteral("outside its parent");
    return {};
}

} // namespace testsupport
