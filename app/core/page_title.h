#pragma once
// `_PageTitle` and `_EstablishmentIdentity`.

#include <optional>

#include <boost/json/object.hpp>
#include <QLabel>

#include "core/theme.h"

// A tooltip showing server or user text exactly as written: Qt reads a tooltip that looks like
// markup as rich text, so the text is escaped and marked as rich text. Empty stays empty.
QString p4vPlainToolTip(const QString &text);


// A title text: plain text in the desktop text size (1 px smaller with desktop controls); weight
// 500 inside a card.
class PageTitle : public QLabel {
    Q_OBJECT
public:
    explicit PageTitle(const QString &text, std::optional<P4VTextStyle> style = std::nullopt,
                       QWidget *parent = nullptr);

    void setStyle(std::optional<P4VTextStyle> style);
    // Lines at most (0: no limit); one line elides with "…".
    void setMaxLines(int lines);
    void setTitle(const QString &text);
    QString title() const { return m_text; }

    // The style drawn: the given style, weight 500 when inside a card.
    P4VTextStyle effectiveStyle() const;
    bool insideCard() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restyle();
    void refreshText();

    QString m_text;
    std::optional<P4VTextStyle> m_style;
    int m_maxLines = 0;
};

// The establishment's name (as a page title) with its address below when it has one.
class EstablishmentIdentity : public QWidget {
    Q_OBJECT
public:
    explicit EstablishmentIdentity(const boost::json::object &establishment,
                                   std::optional<P4VTextStyle> nameStyle = std::nullopt, QWidget *parent = nullptr);

    PageTitle *nameTitle() const { return m_name; }
    QLabel *addressLabel() const { return m_address; } // nullptr without address

private:
    void restyle();
    PageTitle *m_name = nullptr;
    QLabel *m_address = nullptr;
};
