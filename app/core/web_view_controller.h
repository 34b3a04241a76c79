#pragma once
// The one place where screens make an embedded web view (the ticket layout editor, the
// integrations page, the periodic Z ticket): every view keeps its browser data in one folder of
// the user's local application data, and scripts handed to a page write their text arguments as
// JSON strings.

#include <memory>

#include <QString>

#include "engine/plugins.h"

class QWidget;

// The browser data folder, created when missing: the local application data folder followed by
// "/WebView". Empty when it cannot be made (the view then keeps nothing).
QString p4vWebViewDataFolder();

// A new web view of the host's plug-in with that data folder; nullptr without a plug-in or when the
// web engine cannot be loaded.
std::unique_ptr<p4v::engine::WebViewHandle> p4vCreateWebViewController(p4v::engine::WebViewPlugin *plugin,
                                                                       QWidget *parent = nullptr);

// The text as a JavaScript string literal, written by the JSON encoder; "<", U+2028 and U+2029
// are escaped too, so that no text can end a script block or a line of the script it sits in.
QString p4vJavaScriptString(const QString &text);
