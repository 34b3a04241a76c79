#pragma once
// Raw TCP print jobs to network printers of the local network (ESC/POS on port 9100 usually).
// Only private IPv4 addresses are reached: a ticket never leaves the premises.

#include <chrono>
#include <cstdint>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

struct P4VRawPrintPolicy {
    std::chrono::milliseconds connectLimit{8000};
    std::chrono::milliseconds flushLimit{8000};
    std::chrono::milliseconds closeLimit{8000};
    // Also accept 127.0.0.0/8. Only tests turn it on, to reach a printer emulator.
    bool allowLoopback = false;
};

// The policy every raw job uses. Tests shorten the limits and widen the addresses.
P4VRawPrintPolicy &p4vRawPrintPolicy();

// A numeric IPv4 address in 10/8, 172.16/12, 192.168/16 or 169.254/16 (and 127/8 when the policy
// allows loopback); the address in network order is written to ipv4 when accepted.
bool p4vIsPrintableAddress(const QString &ip, const P4VRawPrintPolicy &policy, std::uint32_t *ipv4 = nullptr);

// The French sentence of a socket failure carrying the operating-system error code (0: none).
QString p4vRawPrintSocketErrorText(int errorCode, const QString &ip, int port);

// Sends the bytes unchanged over one TCP connection and closes it; completes once the printer
// has received them. Fails with a P4VApiException carrying a French sentence. The port is taken
// wide so that a server's out-of-range value is refused, not wrapped into a valid one.
QCoro::Task<> p4vSendRawPrintJob(QString ip, std::int64_t port, QByteArray bytes);
