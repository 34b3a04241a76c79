#pragma once
// Libraries loaded at their first use rather than with the program (libcups, GIO): each function
// is bound by name once the library is open.

#include <QLibrary>

// Binds function to the symbol name of library; false when the library lacks it.
template <typename Function> bool p4vBindSymbol(QLibrary &library, Function &function, const char *name)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

// Opens lib<name>.so.<version> and lets bind fill api's functions (bind(QLibrary &, Api &) -> bool);
// api.loaded says whether the library opened with every one of them. The library stays loaded.
template <typename Api, typename Bind> Api p4vOpenRuntimeLibrary(const QString &name, int version, Bind bind)
{
    Api api;
    QLibrary file(name, version);
    api.loaded = file.load() && bind(file, api);
    return api;
}
