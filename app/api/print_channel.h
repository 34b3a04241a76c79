#pragma once
// The device's print channel and the print relay the home shell attaches to the client.

// 1, 2 or 3 unchanged; anything else is the default channel 1.
int p4vNormalizePrintChannel(long long channel);

// The desktop print relay agent of one establishment, as the client sees it: the session setters
// only need to stop it when the establishment or the session changes.
class P4VPrintRelay {
public:
    virtual ~P4VPrintRelay() = default;
    // Ends the relay's connection loop for good; synchronous and never fails.
    virtual void close() = 0;
};
