# Warnings and shared compile settings for our own targets.
function(p4v_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# Qt-heavy libraries share one precompiled header set.
function(p4v_precompile target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QDateTime> <QtCore/QPointer>
    <QtCore/QTimer> <QtWidgets/QWidget> <boost/json.hpp> <functional> <memory> <optional> <vector>)
endfunction()
