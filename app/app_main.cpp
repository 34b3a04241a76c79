// The application library's entry point: the host program calls it with the view to draw in.
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "engine/app_entry.h"

extern "C" Q_DECL_EXPORT bool p4v_app_entry(const p4v::engine::AppStartContext *context)
{
    if (!context || !context->view)
        return false;
    auto *layout = new QVBoxLayout(context->view);
    auto *label = new QLabel(QStringLiteral("PLATEVORA"), context->view);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return true;
}
