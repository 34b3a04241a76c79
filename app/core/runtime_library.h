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
