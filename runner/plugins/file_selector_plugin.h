#pragma once
// File selection through Qt's file dialog.

#include "engine/plugins.h"

namespace p4v::runner {

class QtFileSelectorPlugin final : public engine::FileSelectorPlugin {
public:
    QCoro::Task<std::optional<QString>> openFile(QWidget *parent, QString title, QList<engine::FileFilter> filters) override;
    QCoro::Task<std::optional<QString>> saveFile(QWidget *parent, QString title, QString suggestedName,
                                                 QList<engine::FileFilter> filters) override;

    // "Images (*.png *.jpg)" for each filter.
    static QStringList nameFilters(const QList<engine::FileFilter> &filters);
};

} // namespace p4v::runner
