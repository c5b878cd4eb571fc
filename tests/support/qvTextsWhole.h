#pragma once

// Expectations that a form shows its texts whole: no caption of a label or a
// button is cut off by a layout squeezed below what the text needs, or by
// the edge of the area that shows it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <algorithm>
#include <string>

namespace qvtest {

namespace detail {

inline std::string describe(const QWidget* widget, const QString& text) {
    return widget->objectName().toStdString() + " \"" + text.toStdString() + "\"";
}

// The widget's rectangle in the coordinates of `area` lies inside it.
inline void expectInside(const QWidget* widget, const QWidget* area, const QString& text) {
    const QRect rect(widget->mapTo(area, QPoint(0, 0)), widget->size());
    EXPECT_TRUE(area->rect().contains(rect))
        << describe(widget, text) << " reaches beyond " << area->objectName().toStdString() << " ("
        << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << " in "
        << area->width() << " x " << area->height() << ")";
}

} // namespace detail

// Every visible label and button below `root` with a text is at least as wide
// as its text needs (as high, for a word-wrapped label) and lies inside
// `area` (a dialog, or the viewport of a scroll area that shows `root`).
inline void expectTextsWhole(const QWidget* root, const QWidget* area) {
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(area) || label->text().isEmpty()) continue;
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << detail::describe(label, label->text());
        } else {
            EXPECT_GE(label->width(), label->sizeHint().width()) << detail::describe(label, label->text());
        }
        detail::expectInside(label, area, label->text());
    }
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(area) || button->text().isEmpty()) continue;
        if (qobject_cast<const QPushButton*>(button) != nullptr) {
            // A push button may be narrower than its size hint, which has a
            // least width of its own; its text needs room inside the frame.
            const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            const int needed = std::min(button->sizeHint().width(),
                                        button->fontMetrics().horizontalAdvance(
                                            QString(button->text()).remove(QLatin1Char('&'))) +
                                            2 * frame);
            EXPECT_GE(button->width(), needed) << detail::describe(button, button->text());
        } else {
            EXPECT_GE(button->width(), button->sizeHint().width()) << detail::describe(button, button->text());
        }
        detail::expectInside(button, area, button->text());
    }
}

// Every item of the combo box fits into its text field unshortened.
inline void expectComboItemsWhole(const QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect field =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    const QFontMetrics metrics(box->font());
    for (int i = 0; i < box->count(); ++i)
        EXPECT_LE(metrics.horizontalAdvance(box->itemText(i)), field.width())
            << detail::describe(box, box->itemText(i));
}

} // namespace qvtest
