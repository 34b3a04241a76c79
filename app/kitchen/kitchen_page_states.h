#pragma once
// The waiting and failed states of the kitchen's pages that load before they show: a spinner, or
// the failure's text with "Réessayer" under it, centred in the page.

#include <functional>

#include <QString>

class QWidget;

QWidget *kitchenLoadingBody(const QString &objectName);
// textName names the label showing the failure.
QWidget *kitchenRetryBody(const QString &text, const QString &textName, std::function<void()> retry);
