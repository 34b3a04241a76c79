#pragma once
// Printers and a browser for print tests: the printer emulator, the recording URL launcher, and
// scopes that set the client's print policy and print launcher for one test. Header-only: the
// areas that include it link the client library (p4v_api).

#include <chrono>

#include "api/device_print.h"
#include "api/raw_print.h"
#include "engine/plugins.h"
#include "support/fake_plugins.h"
#include "support/printer_emulator.h"

namespace p4v::test {

// Widens the raw print policy to loopback with short limits for one test, and restores it.
class RawPrintPolicyScope {
public:
    explicit RawPrintPolicyScope(std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
        : m_saved(p4vRawPrintPolicy())
    {
        p4vRawPrintPolicy().allowLoopback = true;
        p4vRawPrintPolicy().connectLimit = limit;
        p4vRawPrintPolicy().flushLimit = limit;
        p4vRawPrintPolicy().closeLimit = limit;
    }
    ~RawPrintPolicyScope() { p4vRawPrintPolicy() = m_saved; }

private:
    P4VRawPrintPolicy m_saved;
};

// Installs the launcher for one test.
class UrlLauncherScope {
public:
    explicit UrlLauncherScope(p4v::engine::UrlLauncherPlugin *launcher) : m_saved(p4vPrintUrlLauncher())
    {
        p4vSetPrintUrlLauncher(launcher);
    }
    ~UrlLauncherScope() { p4vSetPrintUrlLauncher(m_saved); }

private:
    p4v::engine::UrlLauncherPlugin *m_saved;
};

} // namespace p4v::test
